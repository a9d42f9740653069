// The reader's tokenizer: classes, comments, texts, case, limits; and the header.
#include "inp_test_support.h"

#include <cstring>
#include <utility>
#include <vector>

using inptest::LogCapture;

namespace {

class TokenTest : public inptest::ModelFiles {
protected:
    // Opens `text` as the input stream.
    void Open(const std::string& text) { InpOpenInputStream(Write("input.txt", text), 0); }
    // Every token until the end, with its class.
    std::vector<std::pair<std::string, int>> All() {
        std::vector<std::pair<std::string, int>> tokens;
        char token[kInpTokenSize];
        for (int cls; (cls = InpNextToken(token)) != InpEnd;)
            tokens.emplace_back(token, cls);
        return tokens;
    }
};

using Tokens = std::vector<std::pair<std::string, int>>;

} // namespace

TEST_F(TokenTest, ClassesCommentsTextsAndCase) {
    struct Case {
        const char* input;
        Tokens expected;
    } cases[] = {
        // A token read when the next byte was a line feed has class 2; blank lines too.
        {"a b\nc\n\nd", {{"a", 1}, {"b", 1}, {"c", 2}, {"d", 2}}},
        // A blank before the line feed keeps class 1.
        {"a \nb", {{"a", 1}, {"b", 1}}},
        // After a text the next line starts with class 1.
        {"x = Some Text  \ny", {{"x", 1}, {"Some Text  ", 3}, {"y", 1}}},
        {"x =Name rest\ny", {{"x", 1}, {"rest", 3}, {"y", 1}}},
        // Lower-casing of tokens, never of texts.
        {"NoDe 1 = MiXeD", {{"node", 1}, {"1", 1}, {"MiXeD", 3}}},
        // Line comments; the token after a comment has class 1 even at a line start.
        {"a\n// note here\nb", {{"a", 1}, {"b", 1}}},
        {"a //note\nb c", {{"a", 1}, {"b", 1}, {"c", 1}}},
        {"a\n/* c */\nb", {{"a", 1}, {"b", 1}}},
        // Nested block comments, as separate words and inside words.
        {"/* a /* b */ c */ d", {{"d", 1}}},
        {"/*a/*b*/c*/d e", {{"d", 1}, {"e", 1}}},
        {"x /*\n/*\n*/\nstill comment */ y", {{"x", 1}, {"y", 1}}},
        // A comment that ends inside a word leaves the rest of the word.
        {"/*c*/rest", {{"rest", 1}}},
        {"/*c*//*d*/rest", {{"rest", 1}}},
        // A single "/" before another character is dropped.
        {"/abc def", {{"abc", 1}, {"def", 1}}},
        // A line comment inside a block comment does not end it.
        {"/* a // */ still\n b */ c", {{"c", 1}}},
        // Comments at the end of the input.
        {"a /* b */", {{"a", 1}}},
        {"a // b", {{"a", 1}}},
        // Carriage returns: class 2 and texts as with plain line feeds.
        {"a\r\nb = T\r\nc", {{"a", 1}, {"b", 2}, {"T", 3}, {"c", 1}}},
    };
    for (const Case& c : cases) {
        Open(c.input);
        EXPECT_EQ(All(), c.expected) << c.input;
        InpCloseInputStream();
    }
}

TEST_F(TokenTest, RawTokensKeepCommentsAndCase) {
    Open("A /* = B");
    char token[kInpTokenSize];
    std::vector<std::string> words;
    while (InpNextRawToken(token) != InpEnd)
        words.push_back(token);
    EXPECT_EQ(words, (std::vector<std::string>{"A", "/*", "=", "B"}));
}

TEST_F(TokenTest, UnclosedBlockCommentIsAFatalStop) {
    for (const char* input : {"a /* b", "a /* /* b */", "a /*\n// x\n"}) {
        LogCapture log;
        Open(input);
        char token[kInpTokenSize];
        EXPECT_EQ(InpNextToken(token), 1);
        EXPECT_THROW(InpNextToken(token), FailureText) << input;
        EXPECT_NE(log.Text().find("\nError! Miss-mathing comment controls! Last input->"),
                  std::string::npos);
        InpCloseInputStream();
    }
}

TEST_F(TokenTest, OverlongTokensAndTextsAreRefusedWithFileAndLine) {
    std::string longWord(1500, 'x');
    struct Case {
        std::string input;
        const char* what;
    } cases[] = {
        {"a\nb " + longWord + " c", "Input word of 1500 characters"},
        {"a\nb = " + longWord + "\nc", "Text of 1500 characters"},
        {"a\nb /*c*/" + longWord + " c", "Input word of 1500 characters"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        Open(c.input);
        Tokens tokens = All();
        ASSERT_EQ(tokens.size(), 4u) << c.what;
        EXPECT_EQ(tokens[2].first.size(), 1023u);
        EXPECT_EQ(tokens.back().first, "c");
        EXPECT_EQ(InpInputErrors, 1);
        std::string text = log.Text();
        EXPECT_NE(text.find(c.what), std::string::npos) << text;
        EXPECT_NE(text.find("input.txt line 2"), std::string::npos) << text;
        InpCloseInputStream();
        InpInputErrors = 0;
    }
    // The longest allowed token passes untouched.
    Open(std::string(1023, 'y') + " z");
    Tokens tokens = All();
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].first, std::string(1023, 'y'));
    EXPECT_EQ(InpInputErrors, 0);
}

TEST_F(TokenTest, LongLinesOfValuesReadInFull) {
    std::string line = "list";
    for (int i = 0; i < 5000; ++i)
        line += " " + std::to_string(i);
    Open(line + "\nend");
    Tokens tokens = All();
    ASSERT_EQ(tokens.size(), 5002u);
    EXPECT_EQ(tokens[5000].first, "4999");
    EXPECT_EQ(tokens[5001], (std::pair<std::string, int>{"end", 2}));
    EXPECT_EQ(InpInputErrors, 0);
}

TEST_F(TokenTest, RestOfLine) {
    LogCapture log;
    Open("a rest of it\nb " + std::string(2000, 'z') + "\nc");
    char token[kInpTokenSize], line[kInpTokenSize];
    InpNextToken(token);
    EXPECT_EQ(InpReadRestOfLine(line), 1);
    EXPECT_STREQ(line, " rest of it");
    InpNextToken(token);
    EXPECT_EQ(InpReadRestOfLine(line), 0); // refused, but the whole line is consumed
    EXPECT_EQ(InpInputErrors, 1);
    EXPECT_NE(log.Text().find("Line of 2001 characters"), std::string::npos);
    EXPECT_EQ(InpNextToken(token), 1);
    EXPECT_STREQ(token, "c");
    EXPECT_EQ(InpReadRestOfLine(line), 0); // at the end of the input
}

TEST_F(TokenTest, BinaryBytesNeverCutTokensOrHang) {
    std::string garbage;
    unsigned state = 12345;
    for (int i = 0; i < 20000; ++i) {
        state = state * 1103515245u + 12345u;
        garbage.push_back(static_cast<char>(state >> 16));
    }
    garbage[100] = '\0';
    Open(garbage);
    char token[kInpTokenSize];
    int count = 0;
    try {
        while (InpNextToken(token) != InpEnd) {
            EXPECT_LE(std::strlen(token), 1023u);
            ++count;
        }
    } catch (const FailureText&) {
        // An unclosed comment among the garbage ends the input with a fatal stop.
    }
    EXPECT_GT(count, 0);
}

TEST_F(TokenTest, MissingFileGivesNoStreamAndNoTokens) {
    InpOpenInputStream((dir_ / "absent.vmd").string(), 0);
    EXPECT_FALSE(InpIsOpen());
    char token[kInpTokenSize];
    EXPECT_EQ(InpNextToken(token), InpEnd);
    EXPECT_STREQ(token, "");
}

TEST_F(TokenTest, HeaderModeOne) {
    struct Case {
        const char* input;
        int dimension;
        const char* initFile;
        const char* title;
        float version;
    } cases[] = {
        {"data_version 6.5\ndata_title   My  model \nfield_dimension 2\n", 2, "", "My  model ",
         6.5f},
        {"initialization_file  my file \nfield_dimension 3", 3, "my file.rs", "", 0.0f},
        {"initialization_file run.res\nfield_dimension 1", 1, "run.res", "", 0.0f},
        {"junk words here\nfield_dimension 4", 4, "", "", 0.0f},
        {"data_version 6.9\n", -1, "", "", 6.9f},
    };
    for (const Case& c : cases) {
        InpResetState();
        Open(c.input);
        char token[kInpTokenSize];
        InpReadHeader(token, 1);
        EXPECT_EQ(ModelDimension, c.dimension) << c.input;
        EXPECT_EQ(InpInitFilePath, c.initFile) << c.input;
        EXPECT_STREQ(InpModelTitle, c.title) << c.input;
        EXPECT_FLOAT_EQ(InpDataVersion, c.version) << c.input;
        InpCloseInputStream();
    }
}

TEST_F(TokenTest, HeaderReadErrors) {
    struct Case {
        const char* input;
        const char* message;
    } cases[] = {
        {"data_version x\n", "\nError! data_version read error"},
        {"field_dimension three\n", "Error! dimension size read error\n"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        Open(c.input);
        char token[kInpTokenSize];
        InpReadHeader(token, 1);
        EXPECT_NE(log.Text().find(c.message), std::string::npos) << c.input;
        InpCloseInputStream();
    }
}
