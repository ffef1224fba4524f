// Windows has no socket activation: the service always listens by itself.
#include "service/inherited_sockets.h"

namespace vt {

InheritedSockets take_inherited_sockets() { return {}; }

}  // namespace vt
