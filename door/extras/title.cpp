// The door's name in the title row (text 24), the row's labels kept.
#include "door/extras/title.h"

#include "door/door.h"
#include "door/title_row.h"

#include <string>

namespace morvan {

namespace {

constexpr size_t NameAt = 1;  // after the row's leading blank
constexpr size_t NameWidth = TitleLabelsAt - NameAt;

}  // namespace

void SetDoorTitle(std::string_view name) {
    std::string& title = Texts[TextTitle];
    if (title.empty()) return;  // before DoorStartup there is no row yet
    title.resize(TitleWidth, ' ');
    std::string field(name.substr(0, NameWidth));
    field.resize(NameWidth, ' ');
    title.replace(NameAt, NameWidth, field);
    // StatusRedraw would blank the time field until the monitor's next pass.
    StatusTitleRow();
}

}  // namespace morvan
