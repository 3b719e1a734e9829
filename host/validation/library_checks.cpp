// The library and its properties record: what the host reads before it makes any object.
#include "checks.h"

#include <array>
#include <cstring>
#include <functional>

#include "contract_rules.h"
#include "check_run.h"

namespace nwhost {

void checkExports(CheckRun &run) {
    // Loading resolves both exports, or says which is missing.
    if (run.load() == nullptr)
        return;
    run.expect(run.host->library().getModuleProperties() != nullptr, "getModuleProperties does not resolve");
    run.expect(run.host->library().makeModule() != nullptr, "makeModule does not resolve");
}

void checkProperties(CheckRun &run) {
    if (run.load() == nullptr)
        return;
    // The record sits between two guard areas; the module may write only its fields.
    constexpr size_t guard = 64;
    constexpr unsigned char pattern = 0xA5;
    alignas(ModuleProperties) std::array<unsigned char, guard + sizeof(ModuleProperties) + guard> area;
    auto *props = reinterpret_cast<ModuleProperties *>(area.data() + guard);
    const GetModulePropertiesFunction get = run.host->library().getModuleProperties();

    // Fails unless every byte the module may not write still holds the pattern.
    auto untouchedBut = [&](const std::string &what, const std::function<bool(size_t)> &mayWrite) {
        for (size_t i = 0; i < area.size(); ++i) {
            const bool inRecord = i >= guard && i < guard + sizeof(ModuleProperties);
            if ((inRecord && mayWrite(i - guard)) || area[i] == pattern)
                continue;
            const long offset = static_cast<long>(i) - static_cast<long>(guard);
            run.fail(what + " wrote byte " + std::to_string(offset) + " relative to the record (" + hexWord(area[i]) +
                     " where " + hexWord(pattern) + " was), where it may not write");
            return;
        }
    };
    auto field = [](size_t offset, size_t start, size_t size) { return offset >= start && offset < start + size; };

    area.fill(pattern);
    const int32_t answer = get(0, props);
    run.expect(answer == 1, "getModuleProperties(0) answered " + std::to_string(answer) + ", expected 1");
    // Every field but `reserved` may be written for index 0; nothing around the record.
    untouchedBut("getModuleProperties(0)", [&](size_t offset) {
        return !field(offset, offsetof(ModuleProperties, reserved), sizeof props->reserved);
    });
    if (answer == 1) {
        const std::pair<const char *, std::pair<const char *, size_t>> texts[] = {
            {"name", {props->name, nameLimit}}, {"id", {props->id, nameLimit}}, {"about", {props->about, textLimit}}};
        for (const auto &[field, text] : texts) {
            std::string problem;
            if (!printableText(text.first, text.second, problem))
                run.fail(std::string("the ") + field + " text " + problem);
        }
        run.expect(props->sdkVersion == MODULE_SDK_VERSION,
                   "sdkVersion is " + std::to_string(props->sdkVersion) + ", expected 2190");
    }

    for (int32_t index : {1, 2, -1, 1000}) {
        area.fill(pattern);
        const int32_t other = get(index, props);
        const std::string call = "getModuleProperties(" + std::to_string(index) + ")";
        run.expect(other == 0, call + " answered " + std::to_string(other) + ", expected 0");
        // Only the SDK version may be written for another index.
        int32_t version;
        std::memcpy(&version, &props->sdkVersion, sizeof version);
        const bool versionTouched = area[guard + offsetof(ModuleProperties, sdkVersion)] != pattern;
        run.expect(!versionTouched || version == MODULE_SDK_VERSION,
                   call + " wrote " + std::to_string(version) + " as sdkVersion");
        untouchedBut(call, [&](size_t offset) {
            return field(offset, offsetof(ModuleProperties, sdkVersion), sizeof props->sdkVersion);
        });
    }
}

} // namespace nwhost
