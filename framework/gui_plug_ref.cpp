#include "gui_plug_ref.h"

#include <algorithm>
#include <exception>

#include "gui_module_base.h"

namespace nw {

int32_t GuiPlugRef::setText(const std::string &s) const {
    return static_cast<int32_t>(object->callHost(GUI_HOST_SET_TEXT, plugIndex, 0,
                                                 const_cast<char *>(s.c_str()), 0.0f));
}

std::string &GuiPlugRef::getText(std::string &out) const {
    const auto text = reinterpret_cast<const char *>(
        object->callHost(GUI_HOST_GET_TEXT, plugIndex, 0, nullptr, 0.0f));
    out.assign(text != nullptr ? text : "");
    return out;
}

std::u16string &GuiPlugRef::getEnumList(std::u16string &out) const {
    // Both requests name the same plug even if a nested call re-aims this accessor.
    GuiModuleBase *const target = object;
    const int32_t index = plugIndex;
    const intptr_t count = target->callHost(GUI_HOST_GET_ENUM_LIST, index, 0, nullptr, 0.0f);
    out.clear();
    if (count < 1 || count > maxEnumListLength)
        return out;
    try {
        // Zero-filled, so that a host writing less, or nothing, leaves a terminated text.
        std::u16string buffer(static_cast<size_t>(count), u'\0');
        target->callHost(GUI_HOST_GET_ENUM_LIST, index, static_cast<int32_t>(count), buffer.data(),
                         0.0f);
        // Only the count the host announced is read, terminated or not.
        buffer.resize(std::min(buffer.find(u'\0'), buffer.size()));
        out.swap(buffer);
    } catch (const std::exception &) {
        out.clear(); // no room for the list: it reads as empty
    }
    return out;
}

} // namespace nw
