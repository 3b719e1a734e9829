#include "project_templates.h"

namespace modhost {

namespace {

constexpr std::string_view cmakeLists =
    R"(# The @NAME@ module, built against the installed Nodeweave module SDK.
cmake_minimum_required(VERSION 3.25)
project(@NAME@ CXX)

find_package(NodeweaveSdk 2 REQUIRED)

nw_add_module(@NAME@ SOURCES @NAME@.cpp NO_EXCEPTIONS
  NAME "@NAME@" VERSION 1.0 DESCRIPTION "Doubles a float plug")

# ctest: modhost validate on the library, and a run of these steps compared
# with the transcript recorded from it.
enable_testing()
nw_add_module_tests(@NAME@ TRANSCRIPT @NAME@.transcript
  STEPS "set In=1.5" "set In=-4" "set Out=0")

# With clang on Linux: @NAME@_fuzz, a coverage-guided fuzzer of the module.
if(CMAKE_CXX_COMPILER_ID MATCHES Clang AND NOT WIN32)
  nw_add_module_fuzzer(@NAME@)
endif()
)";

constexpr std::string_view source =
    R"(// @NAME@: "Out" is "In" times two, whoever changes either. All the work
// happens in the GUI object, on plug values the host holds; the audio object
// is the framework's own, which does nothing. The name and version are those
// of the nw_add_module call in CMakeLists.txt.
#include "module_entry.h"

namespace {

class ModuleGui : public nw::GuiModuleBase {
public:
    // A module without pins numbers its plugs in the order it adds them.
    enum Plug : int32_t { IN = 0, OUT = 1 };

    using GuiModuleBase::GuiModuleBase;

    // Sent once the object is made (again false: add the plugs), and possibly
    // later once more (again true: add none).
    void initialise(bool again) override {
        if (!again) {
            addPlug(DT_FLOAT, DIR_IN, "In");
            addPlug(DT_FLOAT, DIR_OUT, "Out");
        }
        update();
    }

    // Any plug, "Out" included: set from outside, it is put back.
    void onPlugChanged(nw::GuiPlugRef &) override { update(); }

private:
    void update() {
        // The write below makes the host report it back at once, nested inside
        // the write: that report finds this computation in progress and ends.
        if (updating)
            return;
        updating = true;
        // plug() re-aims the one accessor the library shares: each plug read
        // has a statement of its own, used before the next plug() call.
        const float in = plug(IN).getFloat();
        plug(OUT).setFloat(in * 2.0f);
        updating = false;
    }

    bool updating = false;
};

} // namespace

int32_t nw::moduleProperties(int32_t index, ModuleProperties *props) {
    if (index != 0)
        return 0;
    props->name = NW_MODULE_NAME;
    props->id = NW_MODULE_NAME " " NW_MODULE_VERSION;
    props->about = NW_MODULE_NAME " " NW_MODULE_VERSION "\nOut is In times two.";
    props->flags = MODULE_FLAGS;
    props->sdkVersion = MODULE_SDK_VERSION;
    return 1;
}

nw::AudioModuleBase *nw::createAudioObject(HostCallback callback, void *hostContext) {
    return createModuleObject<nw::AudioModuleBase>(callback, hostContext);
}

nw::GuiModuleBase *nw::createGuiObject(HostCallback callback, void *hostContext) {
    return createModuleObject<ModuleGui>(callback, hostContext);
}
)";

// What `modhost run` shows for the steps in CMakeLists.txt.
constexpr std::string_view transcript = R"(# modhost transcript 1
== setup: open the audio object, initialise the GUI object, deliver its texts
-- calls
  audio#1 -> makeModule index 0 type PROCESS_AUDIO
  audio#1 -> makeModule => <address>
  audio#1 -> AUDIO_OP_GET_PIN_PROPERTIES pin 0
  audio#1 -> AUDIO_OP_GET_PIN_PROPERTIES => 0
  audio#1 -> AUDIO_OP_CLOSE
  audio#1 -> AUDIO_OP_CLOSE => 1
  audio#2 -> makeModule index 0 type PROCESS_AUDIO
  audio#2 -> makeModule => <address>
  gui#1 -> makeModule index 0 type PROCESS_GUI
  gui#1 -> makeModule => <address>
  audio#2 -> AUDIO_OP_OPEN
    audio#2 <- HOST_PIN_COUNT
    audio#2 <- HOST_PIN_COUNT => 0
  audio#2 -> AUDIO_OP_OPEN => 0
  gui#1 -> GUI_OP_INITIALISE index 0
    gui#1 <- GUI_HOST_ADD_PLUG DT_FLOAT DIR_IN "In"
    gui#1 <- GUI_HOST_ADD_PLUG => plug 0
    gui#1 <- GUI_HOST_ADD_PLUG DT_FLOAT DIR_OUT "Out"
    gui#1 <- GUI_HOST_ADD_PLUG => plug 1
    gui#1 <- GUI_HOST_GET_VALUE plug 0 "In"
    gui#1 <- GUI_HOST_GET_VALUE => 0x00000000 written
    gui#1 <- GUI_HOST_SET_VALUE plug 1 "Out" value 0 opt 0x00000000
    gui#1 <- GUI_HOST_SET_VALUE => 0x00000000 kept
  gui#1 -> GUI_OP_INITIALISE => 0
-- plugs
  Plug  Name  Datatype  Direction  Value       Text
  0     In    DT_FLOAT  DIR_IN     0x00000000
  1     Out   DT_FLOAT  DIR_OUT    0x00000000

== step 1: set In=1.5
-- calls
  gui#1 -> GUI_OP_PLUG_CHANGED plug 0 "In"
    gui#1 <- GUI_HOST_GET_VALUE plug 0 "In"
    gui#1 <- GUI_HOST_GET_VALUE => 0x3FC00000 written
    gui#1 <- GUI_HOST_SET_VALUE plug 1 "Out" value 0 opt 0x40400000
      gui#1 -> GUI_OP_PLUG_CHANGED plug 1 "Out"
      gui#1 -> GUI_OP_PLUG_CHANGED => 0
    gui#1 <- GUI_HOST_SET_VALUE => 0x40400000 kept
  gui#1 -> GUI_OP_PLUG_CHANGED => 0
-- plugs
  Plug  Name  Datatype  Direction  Value       Text
  0     In    DT_FLOAT  DIR_IN     0x3FC00000
  1     Out   DT_FLOAT  DIR_OUT    0x40400000

== step 2: set In=-4
-- calls
  gui#1 -> GUI_OP_PLUG_CHANGED plug 0 "In"
    gui#1 <- GUI_HOST_GET_VALUE plug 0 "In"
    gui#1 <- GUI_HOST_GET_VALUE => 0xC0800000 written
    gui#1 <- GUI_HOST_SET_VALUE plug 1 "Out" value 0 opt 0xC1000000
      gui#1 -> GUI_OP_PLUG_CHANGED plug 1 "Out"
      gui#1 -> GUI_OP_PLUG_CHANGED => 0
    gui#1 <- GUI_HOST_SET_VALUE => 0xC1000000 kept
  gui#1 -> GUI_OP_PLUG_CHANGED => 0
-- plugs
  Plug  Name  Datatype  Direction  Value       Text
  0     In    DT_FLOAT  DIR_IN     0xC0800000
  1     Out   DT_FLOAT  DIR_OUT    0xC1000000

== step 3: set Out=0
-- calls
  gui#1 -> GUI_OP_PLUG_CHANGED plug 1 "Out"
    gui#1 <- GUI_HOST_GET_VALUE plug 0 "In"
    gui#1 <- GUI_HOST_GET_VALUE => 0xC0800000 written
    gui#1 <- GUI_HOST_SET_VALUE plug 1 "Out" value 0 opt 0xC1000000
      gui#1 -> GUI_OP_PLUG_CHANGED plug 1 "Out"
      gui#1 -> GUI_OP_PLUG_CHANGED => 0
    gui#1 <- GUI_HOST_SET_VALUE => 0xC1000000 kept
  gui#1 -> GUI_OP_PLUG_CHANGED => 0
-- plugs
  Plug  Name  Datatype  Direction  Value       Text
  0     In    DT_FLOAT  DIR_IN     0xC0800000
  1     Out   DT_FLOAT  DIR_OUT    0xC1000000

== 0 violations
)";

constexpr std::string_view readme = R"(# @NAME@

A module for the Nodeweave host: "Out" is "In" times two. Built on the
Nodeweave module SDK; the SDK's guide for module authors is
`share/doc/nodeweave-sdk/module_authors_guide.md` in the SDK's folder.

In what follows, `$SDK` is the folder the SDK was installed to.

## Linux

    cmake -S . -B build -DCMAKE_PREFIX_PATH="$SDK"
    cmake --build build
    ctest --test-dir build --output-on-failure

This builds `build/@NAME@.so`, and `ctest` runs its two tests:

- `@NAME@_validate` runs `modhost validate` on the library: the module
  contract, checked the way the host uses a module, one check at a time.
  Run it by hand to see the report:
  `"$SDK/bin/modhost" validate build/@NAME@.so`
- `@NAME@_transcript` runs the steps named in `CMakeLists.txt` with
  `modhost run` and compares what it shows with `@NAME@.transcript`; it
  fails at the first difference. When the module is meant to behave
  differently, look at the new run and record it:

      "$SDK/bin/modhost" run build/@NAME@.so --record @NAME@.transcript \
        "set In=1.5" "set In=-4" "set Out=0"

Without a build type the build is optimised, with debug information, and
checked: the framework stops the module with a message where it misuses a
plug. Configure with `-DCMAKE_BUILD_TYPE=Release` for the library you ship.

## Fuzzing

`modhost fuzz` plays random sequences of host actions on the library, for
seconds in a test or for as long as you like by hand; every failure ends as
one `modhost run` line that replays it:

    "$SDK/bin/modhost" fuzz build/@NAME@.so --time 60

Give it the values your code compares against, with `--value N` or a
dictionary file (`--dictionary values.dict`, lines such as `step="7919"`);
`modhost validate` takes them too.

Built with clang, the project also has `@NAME@_fuzz`, a coverage-guided
fuzzer (libFuzzer, with the address and undefined-behaviour sanitizers),
which finds faults behind exact values no random walk reaches; run it for
minutes or hours:

    cmake -S . -B build-fuzz -DCMAKE_PREFIX_PATH="$SDK" -DCMAKE_CXX_COMPILER=clang++
    cmake --build build-fuzz --target @NAME@_fuzz
    mkdir -p corpus && build-fuzz/@NAME@_fuzz -max_total_time=600 corpus

A finding leaves its input in a file (`crash-...`); `build-fuzz/@NAME@_fuzz
crash-...` shows its steps and the shortest `modhost run` line that still
crashes the ordinary library.

## The host's 32-bit Windows

With an SDK built and installed for Windows (`$SDK32`), its toolchain file
builds the DLL with mingw-w64:

    cmake -S . -B build-win32 -DNodeweaveSdk_DIR="$SDK32/lib/cmake/NodeweaveSdk" \
      -DCMAKE_TOOLCHAIN_FILE="$SDK32/lib/cmake/NodeweaveSdk/mingw-i686.cmake"
    cmake --build build-win32
    ctest --test-dir build-win32 --output-on-failure

This builds `build-win32/@NAME@.dll`, the file the host loads, and its tests
run `modhost.exe` under Wine. Where Wine cannot run, they are reported as
skipped, with the reason.
)";

constexpr std::string_view gitignore = R"(build/
build-*/
)";

std::string substituted(std::string_view text, std::string_view name) {
    constexpr std::string_view placeholder = "@NAME@";
    std::string result;
    size_t from = 0;
    for (size_t at = text.find(placeholder); at != std::string_view::npos;
         at = text.find(placeholder, from)) {
        result.append(text.substr(from, at - from)).append(name);
        from = at + placeholder.size();
    }
    return result.append(text.substr(from));
}

} // namespace

std::vector<ProjectFile> projectFiles(std::string_view name) {
    const std::string stem(name);
    return {
        {"CMakeLists.txt", substituted(cmakeLists, name)},
        {stem + ".cpp", substituted(source, name)},
        {stem + ".transcript", substituted(transcript, name)},
        {"README.md", substituted(readme, name)},
        {".gitignore", std::string(gitignore)},
    };
}

} // namespace modhost
