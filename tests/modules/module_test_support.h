// Helpers shared by the tests of the maker's module libraries (bool_to_float
// and float_divide): the host calls as the host logs them, the identity both
// libraries report, and the create/close cycles both must survive.
#ifndef NW_TESTS_MODULE_TEST_SUPPORT_H
#define NW_TESTS_MODULE_TEST_SUPPORT_H

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "host_test_support.h"

namespace nwtest {

inline uint32_t bitsOf(float value) { return std::bit_cast<uint32_t>(value); }

inline bool isNanBits(uint32_t bits) { return (bits & 0x7F800000u) == 0x7F800000u && (bits & 0x007FFFFFu) != 0; }

// The host calls a GUI object makes, as the call log writes them. Float values
// are given by their bits and printed by the host's own formatter, so exotic
// values (1.0e30, NaNs) read the same on every target.
inline std::string getValueCall(int32_t plug) { return "GUI_HOST_GET_VALUE plug " + std::to_string(plug); }

inline std::string setFloatCall(int32_t plug, uint32_t bits) {
    return "GUI_HOST_SET_VALUE plug " + std::to_string(plug) + " value 0 opt " + nwhost::floatWithBits(bits);
}

inline std::string setIntCall(int32_t plug, int32_t value) {
    return "GUI_HOST_SET_VALUE plug " + std::to_string(plug) + " value " + std::to_string(value) + " opt " +
           nwhost::floatWithBits(0);
}

struct ModuleIdentity {
    const char *name;
    const char *id;
    const char *aboutFirstLine; // with its line feed
};

// getModuleProperties called straight through the export, on a record filled
// with a pattern first, so that every byte the module must not write is seen;
// then makeModule with arguments that name no object.
inline void expectModuleIdentity(nwhost::Host &host, const ModuleIdentity &expected) {
    constexpr unsigned char pattern = 0xA5;
    const GetModulePropertiesFunction getProperties = host.library().getModuleProperties();
    ASSERT_NE(getProperties, nullptr);

    for (int32_t index : {1, 2, -1}) {
        ModuleProperties props;
        std::memset(&props, pattern, sizeof props);
        EXPECT_EQ(getProperties(index, &props), 0) << "index " << index;
        const auto *bytes = reinterpret_cast<const unsigned char *>(&props);
        for (size_t i = 0; i < sizeof props; ++i)
            ASSERT_EQ(bytes[i], pattern) << "index " << index << ": byte " << i << " of the record was written";
    }

    ModuleProperties props;
    std::memset(&props, pattern, sizeof props);
    ASSERT_EQ(getProperties(0, &props), 1);
    EXPECT_STREQ(props.name, expected.name);
    EXPECT_STREQ(props.id, expected.id);
    ASSERT_NE(props.about, nullptr);
    const std::string about = props.about;
    EXPECT_THAT(about, testing::StartsWith(expected.aboutFirstLine));
    EXPECT_GT(about.size(), std::strlen(expected.aboutFirstLine)) << "the maker's notice is missing";
    EXPECT_EQ(props.flags, 0x100);
    EXPECT_EQ(props.sdkVersion, 2190);
    uint32_t reserved = 0;
    std::memcpy(&reserved, &props.reserved, sizeof reserved);
    EXPECT_EQ(reserved, 0xA5A5A5A5u) << "the reserved word was written";

    // The identifier is formatted anew on every call and stays the same text.
    ModuleProperties again{};
    ASSERT_EQ(getProperties(0, &again), 1);
    EXPECT_STREQ(again.id, expected.id);
    EXPECT_STREQ(props.id, expected.id);

    const int32_t noObject[][2] = {{1, PROCESS_AUDIO}, {1, PROCESS_GUI}, {-1, PROCESS_GUI}, {0, 0}, {0, 3}, {0, -1}};
    for (const auto &[index, type] : noObject)
        EXPECT_EQ(host.makeModuleRaw(index, type), nullptr) << "index " << index << " type " << type;
}

// Create, use and close an audio object and a GUI object, paired, `cycles`
// times. The leak checker of the sanitizer build finds anything left behind.
inline void runObjectCycles(nwhost::Host &host, int cycles) {
    for (int i = 0; i < cycles; ++i) {
        auto [audio, gui] = host.createPair();
        ASSERT_TRUE(audio != nullptr && gui != nullptr);
        gui->initialise();
        gui->setPlugWord(0, static_cast<uint32_t>(i));
        audio->open();
        audio->process(2);
        host.deliverMessages();
        ASSERT_EQ(gui->close(), 1);
        ASSERT_EQ(audio->close(), 1);
        ASSERT_EQ(audio->idleCount(), 2);
        host.log().clear();
    }
    EXPECT_THAT(host.violations(), testing::IsEmpty());
}

} // namespace nwtest

#endif
