// The command line is parsed as an argument vector: the accepted and refused forms of the
// auto-exit option, and texts inside one argument that only look like the option.
#include "app/shell.h"

#include <gtest/gtest.h>

TEST(AppCommandLine, OptionScan) {
    struct Case {
        std::vector<std::string> args;
        std::string model;
        bool autoExit;
    } cases[] = {
        {{"C:/m/a.vmd", "-o", "autoexit"}, "C:/m/a.vmd", true},
        {{"a.vmd", "-x", "-o", "autoexit"}, "a.vmd", true},
        {{"a.vmd", "-O", "autoexit"}, "a.vmd", true},
        {{"a.vmd", "-o", "AutoExit"}, "a.vmd", false},
        {{"a.vmd", "-o", "autoexit2"}, "a.vmd", false},
        {{"a.vmd", "-oautoexit"}, "a.vmd", false},
        {{"a.vmd", "-o autoexit"}, "a.vmd", false},          // one argument: no option
        {{"a.vmd", "-o"}, "a.vmd", false},                   // the word is missing
        // Another option after it no longer hides it.
        {{"a.vmd", "-o", "autoexit", "-x"}, "a.vmd", true},
        // A model path holding the option's text is a path, nothing more.
        {{"/m/run -o autoexit/a.vmd"}, "/m/run -o autoexit/a.vmd", false},
        {{"/m/x-o autoexit.vmd"}, "/m/x-o autoexit.vmd", false},
        {{"a.vmd"}, "a.vmd", false},
        {{}, "", false},
        {{"-o", "autoexit"}, "", true},
        {{"-o", "b.vmd", "a.vmd"}, "a.vmd", false}, // the option's word is never the model
        {{"--", "-a.vmd", "-o", "autoexit"}, "-a.vmd", false},
        {{"a.vmd", "b.vmd"}, "a.vmd", false},
    };
    for (const Case& c : cases) {
        AppCommandLine line = AppParseCommandLine(c.args);
        std::string shown;
        for (const auto& a : c.args)
            shown += "[" + a + "]";
        EXPECT_EQ(line.modelPath, c.model) << shown;
        EXPECT_EQ(line.autoExit, c.autoExit) << shown;
    }
}

// Every argument that is not understood is listed, so the program can name it.
TEST(AppCommandLine, ArgumentsNotUnderstoodAreListed) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> ignored;
    } cases[] = {
        {{"a.vmd", "-o", "autoexit"}, {}},
        {{"a.vmd", "-x", "-o", "autoexit"}, {"-x"}},
        {{"a.vmd", "-o", "autoexti"}, {"-o autoexti"}},
        {{"a.vmd", "-o"}, {"-o"}},
        {{"a.vmd", "--verbose", "b.vmd"}, {"--verbose", "b.vmd"}},
        {{"--", "-a.vmd"}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppParseCommandLine(c.args).ignored, c.ignored) << c.args.size();
}

TEST(AppCommandLine, VersionAndHelp) {
    EXPECT_TRUE(AppParseCommandLine({"--version"}).version);
    EXPECT_TRUE(AppParseCommandLine({"--help"}).help);
    EXPECT_FALSE(AppParseCommandLine({"a.vmd"}).version);
}
