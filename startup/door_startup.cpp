// The program's start: the drop file, the door's tables, the library.
#include "startup/startup.h"

#include "door/calllog.h"

#include "platform/serial.h"

namespace morvan {

void DoorStartup() {
    CallLogBegin();
    ReadDropFile();
    // The one port such a drop file names is the BBS's own connection.
    if (DropFile.LineInherited) ComInheritLine(1, DropFile.LineDescriptor);
    CallLogCaller(DropFile.DropFileKind, DropFile.DropFilePath, DropFile.NodeText);
    DoorTexts texts;
    DoorSettings settings{};
    BuildDoorTables(texts, settings);
    int16_t lineMode = 0;
    int16_t irqWord = 0;
    DoorInit(texts, settings, lineMode, 2, irqWord);
}

}  // namespace morvan
