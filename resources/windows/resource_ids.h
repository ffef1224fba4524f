// Resource numbers shared by the resource script and the code that loads
// them. Plain defines: the resource compiler reads this file too.
#pragma once

// The program's icon group: the lowest number, so Explorer shows it.
#define VT_ICON_GROUP 1
