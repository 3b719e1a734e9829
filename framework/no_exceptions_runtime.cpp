// The C++ runtime's allocation and throwing paths, for a Windows module
// library built without exceptions (nw_add_module's NO_EXCEPTIONS).
//
// The runtime's own operator new throws std::bad_alloc and its nothrow form
// catches that; the standard containers call helpers that throw when a size is
// out of range. Any of them links in the unwinder, the demangler of the
// verbose terminate handler and the thread library: most of such a library.
// Defined here, they take memory from malloc and end the
// process where the runtime would throw, as a throw in a library without
// exceptions would end it anyway.
//
// Allocations that may fail without harm do not rely on the throwing forms:
// objects and pin arrays come from the nothrow forms, which give null, and
// GuiPlugRef::getEnumList asks for the room of a list before it takes it.

#include <cstdlib>
#include <new>

void *operator new(std::size_t size) {
    void *p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        std::abort();
    return p;
}

void *operator new[](std::size_t size) { return ::operator new(size); }

void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
    return std::malloc(size == 0 ? 1 : size);
}

void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
    return std::malloc(size == 0 ? 1 : size);
}

void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }

// The helpers through which the standard library throws: reached only when a
// string or an array would exceed its largest size.
namespace std {
[[noreturn]] void __throw_bad_alloc() { std::abort(); }
[[noreturn]] void __throw_bad_array_new_length() { std::abort(); }
[[noreturn]] void __throw_length_error(const char *) { std::abort(); }
[[noreturn]] void __throw_logic_error(const char *) { std::abort(); }
[[noreturn]] void __throw_out_of_range_fmt(const char *, ...) { std::abort(); }
} // namespace std
