// Keeps exceptions inside the module: what the host calls never throws.
#ifndef NW_EXCEPTION_BARRIER_H
#define NW_EXCEPTION_BARRIER_H

namespace nw {

// Runs `call` and gives its result. In a library built with exceptions, one
// that leaves `call` ends here and `fallback` is given instead; a library
// built without them (nw_add_module's NO_EXCEPTIONS) has none to stop.
template <typename Result, typename Call>
Result exceptionBarrier(Result fallback, Call &&call) noexcept {
#if __cpp_exceptions
    try {
        return call();
    } catch (...) {
        return fallback;
    }
#else
    (void)fallback;
    return call();
#endif
}

} // namespace nw

#endif
