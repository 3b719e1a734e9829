#include "gui_plug_ref.h"

#include <algorithm>
#include <cstdlib>

#include "char16_blocks.h"
#include "gui_module_base.h"

namespace nw {

namespace {

// Where the first null of `text` is, or `size` when there is none. A block of
// characters at a step: a list text can be megabytes long, and this runs on
// every change of a plug that reads one.
size_t firstNull(const char16_t *text, size_t size) noexcept {
    size_t at = 0;
    while (at + detail::char16Block <= size && detail::matchMask16(text + at, u'\0') == 0)
        at += detail::char16Block;
    while (at < size && text[at] != u'\0')
        ++at;
    return at;
}

} // namespace

int32_t GuiPlugRef::setText(const std::string &s) const {
    checkUse("setText");
    return static_cast<int32_t>(object->callHost(GUI_HOST_SET_TEXT, plugIndex, 0,
                                                 const_cast<char *>(s.c_str()), 0.0f));
}

std::string &GuiPlugRef::getText(std::string &out) const {
    checkUse("getText");
    const auto text = reinterpret_cast<const char *>(
        object->callHost(GUI_HOST_GET_TEXT, plugIndex, 0, nullptr, 0.0f));
    out.assign(text != nullptr ? text : "");
    return out;
}

std::u16string &GuiPlugRef::getEnumList(std::u16string &out) const {
    checkUse("getEnumList");
    // Both requests name the same plug even if a nested call re-aims this accessor.
    GuiModuleBase *const target = object;
    const int32_t index = plugIndex;
    const intptr_t count = target->callHost(GUI_HOST_GET_ENUM_LIST, index, 0, nullptr, 0.0f);
    if (count < 1 || count > maxEnumListLength || !canHold(out, static_cast<size_t>(count))) {
        out.clear();
        return out;
    }
    // The host's text goes straight into `out`, in the room it already has: a
    // caller that reads its lists into the same string takes no new memory for
    // a list no longer than the last. Zero-filled first, so that a host writing
    // less than it announced, or nothing, leaves a terminated text and never
    // the tail of the list read before.
    const size_t earlier = std::min(out.size(), static_cast<size_t>(count));
    out.resize(static_cast<size_t>(count)); // fills what it adds
    std::fill_n(out.data(), earlier, u'\0');
    target->callHost(GUI_HOST_GET_ENUM_LIST, index, static_cast<int32_t>(count), out.data(), 0.0f);
    // Only the count the host announced is read, terminated or not.
    out.resize(firstNull(out.data(), out.size()));
    return out;
}

bool GuiPlugRef::canHold(const std::u16string &out, size_t count) noexcept {
    if (count <= out.capacity())
        return true;
    // A growing string takes at least twice the room it had, and one more
    // character for its null. The answer holds only until another allocation
    // takes the memory; a module's GUI calls come on one thread.
    const size_t room = std::max(count, 2 * out.capacity()) + 1;
    void *probe = std::malloc(room * sizeof(char16_t));
    std::free(probe);
    return probe != nullptr;
}

} // namespace nw
