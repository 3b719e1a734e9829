// modhost's own standard output, kept apart from whatever a module writes: the
// process's standard output becomes modhost's alone, and the module's writes to
// standard output go to standard error instead. Each line is written whole as
// soon as it ends, so a crash loses nothing already printed.
#ifndef MODHOST_STANDARD_OUTPUT_H
#define MODHOST_STANDARD_OUTPUT_H

#include <ostream>
#include <streambuf>
#include <string>

namespace modhost {

class StandardOutput {
public:
    // Takes over standard output; where it cannot, stream() is std::cout.
    StandardOutput();
    StandardOutput(const StandardOutput &) = delete;
    StandardOutput &operator=(const StandardOutput &) = delete;
    ~StandardOutput();

    std::ostream &stream() noexcept { return descriptor >= 0 ? lines : fallback; }

private:
    class LineBuffer : public std::streambuf {
    public:
        explicit LineBuffer(int descriptor) noexcept : descriptor(descriptor) {}

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char *text, std::streamsize count) override;
        int sync() override;

    private:
        // Writes the pending text up to `end` and drops it.
        void write(size_t end);
        int descriptor;
        std::string pending;
    };

    int descriptor;
    LineBuffer buffer;
    std::ostream lines;
    std::ostream &fallback;
};

// The descriptor of the StandardOutput in use, where a child of modhost
// writes its records; -1 when there is none.
int modhostOutputDescriptor() noexcept;

} // namespace modhost

#endif
