// Access to one plug of a GUI object, through the host.
//
// Declared with its object as an address only, so this header needs nothing
// of GuiModuleBase. gui_module_base.h includes it and defines there, inline,
// the operations modules use most, since they go through the object's
// callHost: a module includes gui_module_base.h, not this header alone.
#ifndef NW_GUI_PLUG_REF_H
#define NW_GUI_PLUG_REF_H

#include <cstdint>
#include <string>

namespace nw {

class GuiModuleBase;

// Aims at one plug of one GUI object. Every operation is one host request
// (getEnumList makes two). Values cross the boundary as one 32-bit word: a read
// takes the whole word whatever the datatype; a write puts an integer in the
// request's `value` and a float in its `opt`.
class GuiPlugRef {
public:
    int32_t plugIndex = 0;
    GuiModuleBase *object = nullptr;

    int32_t getInt() const;
    float getFloat() const;
    // The word the host holds, untouched: a float read this way keeps every bit,
    // signalling NaN payloads included, on every target.
    uint32_t getWord() const;

    int32_t setInt(int32_t v) const;
    int32_t setFloat(float f) const;
    // Writes a float given by its bits, so that no floating-point register can
    // alter them on the way to the host.
    int32_t setFloatBits(uint32_t bits) const;

    // GUI_HOST_SET_TEXT with s's characters, valid for the call only.
    int32_t setText(const std::string &s) const;
    // GUI_HOST_GET_TEXT: the host's text, copied into `out` at once.
    std::string &getText(std::string &out) const;
    // The plug's enumeration list, read into the room `out` already has. A
    // host count below 1 or above maxEnumListLength, or room that cannot be
    // had, yields an empty list; nothing past the count is ever read.
    std::u16string &getEnumList(std::u16string &out) const;

    // The longest list text, in characters with its null, that getEnumList
    // takes: far beyond any real list, and short of what a broken host count
    // would make it allocate.
    static constexpr int32_t maxEnumListLength = 1 << 24;

private:
    // The requests of getWord, getInt and getFloat, and of setFloat and setFloatBits.
    uint32_t readWord() const;
    int32_t writeFloat(float f) const;
    // In a checked build, tells the watch over the accessor (plug_use_checks.h)
    // that `operation` is about to act through this accessor; nothing otherwise.
    void checkUse(const char *operation) const noexcept;

    // Whether `out` can grow to `count` characters. A string reports a failure
    // to grow only by an exception, and a module library may be built without
    // them, so the allocator is asked first.
    static bool canHold(const std::u16string &out, size_t count) noexcept;
};

namespace detail {
// The one accessor of a library that GuiModuleBase::plug() re-aims. Every
// symbol of a module library stays inside it, so each library has its own.
inline constinit GuiPlugRef sharedPlugRef{};
} // namespace detail

} // namespace nw

#endif
