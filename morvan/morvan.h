// The MORVAN door library in one include: the door's routines and records,
// the further routines (display, fields, boxes, the door's own files, UTF-8
// text, the screen size, the title), what a door calls of the machine, and
// the start-up that reads the drop file. Every name is in namespace morvan.
#pragma once

#include "door/door.h"
#include "door/extras/boxes.h"
#include "door/extras/data_file.h"
#include "door/extras/display.h"
#include "door/extras/fields.h"
#include "door/extras/locate.h"
#include "door/extras/rip.h"
#include "door/extras/screen_size.h"
#include "door/extras/title.h"
#include "door/extras/utf8.h"
#include "door/extras/utility.h"
#include "platform/services.h"
#include "startup/start.h"

// A door may say `using namespace morvan;` however the library was built.
namespace morvan {}
