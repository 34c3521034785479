// The program's start: the drop file, the door's tables, the library.
#include "startup/startup.h"

#include "door/calllog.h"

void DoorStartup() {
    CallLogBegin();
    ReadDropFile();
    CallLogCaller(DropFile.DropFileKind, DropFile.DropFilePath);
    DoorTexts texts;
    DoorSettings settings{};
    BuildDoorTables(texts, settings);
    int16_t lineMode = 0;
    int16_t irqWord = 0;
    DoorInit(texts, settings, lineMode, 2, irqWord);
}
