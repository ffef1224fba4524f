# The version: debian/changelog's newest entry is its one source. The Debian
# packages take it from there through dpkg-gencontrol; the build reads the
# same line for everything else (the service's --version, the desktop
# metadata, the Windows resources and installers). Include it before
# project().
#
#   vellumo-tarnwick (0.1.0-1) unstable; urgency=medium
#   ...
#    -- Name <address>  Sat, 12 Dec 2026 17:00:00 +0000
#
# gives VT_VERSION 0.1.0 (the upstream part), VT_DEBIAN_VERSION 0.1.0-1 and
# VT_RELEASE_DATE 2026-12-12.
set(VT_CHANGELOG ${CMAKE_CURRENT_LIST_DIR}/../debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VT_CHANGELOG})
file(STRINGS ${VT_CHANGELOG} vt_changelog_head LIMIT_COUNT 1)
# CMake's project() takes up to four dotted numbers, and the Windows version
# resource takes four numbers as well: the upstream version is held to that.
if(NOT vt_changelog_head MATCHES "^[a-z0-9.+-]+ \\((([0-9]+)(\\.[0-9]+)?(\\.[0-9]+)?)-([A-Za-z0-9.+~]+)\\) ")
  message(FATAL_ERROR "debian/changelog's first line gives no version of up to three numbers and a "
    "Debian revision: '${vt_changelog_head}'")
endif()
set(VT_VERSION ${CMAKE_MATCH_1})
set(VT_DEBIAN_VERSION ${CMAKE_MATCH_1}-${CMAKE_MATCH_5})

file(STRINGS ${VT_CHANGELOG} vt_changelog_trailer REGEX "^ -- " LIMIT_COUNT 1)
set(vt_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
if(NOT vt_changelog_trailer MATCHES "  [A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "debian/changelog's first entry ends in no dated trailer line: '${vt_changelog_trailer}'")
endif()
set(vt_day ${CMAKE_MATCH_1})
set(vt_year ${CMAKE_MATCH_3})
list(FIND vt_months ${CMAKE_MATCH_2} vt_month)
if(vt_month LESS 0)
  message(FATAL_ERROR "debian/changelog: no month '${CMAKE_MATCH_2}'")
endif()
math(EXPR vt_month "${vt_month} + 1")
if(vt_month LESS 10)
  set(vt_month 0${vt_month})
endif()
if(vt_day LESS 10)
  set(vt_day 0${vt_day})
endif()
set(VT_RELEASE_DATE ${vt_year}-${vt_month}-${vt_day})
