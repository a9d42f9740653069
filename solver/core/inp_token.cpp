// Model-file reader, part 1: the input stream, the tokenizer and the header.
//
// State: one input stream (`stream` below) over a buffered file, with the current line
// number for messages. Invariants:
//  1. A word is a maximal run of bytes that are not white space (NUL bytes count as white
//     space so that binary input never cuts a token short).
//  2. Every line consumed in full is counted, so `line` is the line of the next byte.
//  3. Nothing longer than 1,023 characters is ever cut silently: the refusal names the file
//     and the line and counts in InpInputErrors.
#include "core/inp.h"

#include "core/mdb.h"
#include "core/msg.h"
#include "core/runtime.h"
#include "core/text.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

float InpDataVersion = 0.0f;
char InpModelTitle[256] = {};
std::string InpInitFilePath;
InpModelFilesHookFn InpModelFilesHook = nullptr;
int ModelDimension = -1;
int InpRestartRequested = 0;
int InpLastElement = -1;
int InpLastNode = -1;
int InpMeshRead = 0;
int InpInputErrors = 0;

void InpResetState() {
    InpDataVersion = 0.0f;
    InpModelTitle[0] = '\0';
    InpInitFilePath.clear();
    ModelDimension = -1;
    InpRestartRequested = 0;
    InpLastElement = -1;
    InpLastNode = -1;
    InpMeshRead = 0;
    InpInputErrors = 0;
}

namespace {

constexpr size_t kMaxChars = kInpTokenSize - 1;

// The input stream: a file read through a buffer that can look two bytes ahead.
struct InputStream {
    FILE* file = nullptr;
    std::string path;
    std::vector<char> buffer = std::vector<char>(1 << 16);
    size_t pos = 0;
    size_t len = 0;
    bool atEnd = false; // the file has no more bytes to fill the buffer
    int line = 1;

    // Makes at least `need` bytes available when the file has them; returns how many are.
    size_t fill(size_t need) {
        if (len - pos >= need || atEnd)
            return len - pos;
        std::memmove(buffer.data(), buffer.data() + pos, len - pos);
        len -= pos;
        pos = 0;
        while (len < need && !atEnd) {
            size_t got = std::fread(buffer.data() + len, 1, buffer.size() - len, file);
            if (got == 0)
                atEnd = true;
            len += got;
        }
        return len - pos;
    }
    // The byte `ahead` places on, or -1 at the end of the input.
    int peek(size_t ahead = 0) {
        if (fill(ahead + 1) <= ahead)
            return -1;
        return static_cast<unsigned char>(buffer[pos + ahead]);
    }
    int get() {
        int c = peek();
        if (c >= 0) {
            ++pos;
            if (c == '\n')
                ++line;
        }
        return c;
    }
};

InputStream* stream = nullptr;
const std::string noPath;

bool isBlank(int c) { return c == 0 || std::isspace(c); }

// Reads the next word (white space skipped first) into `word`, whatever its length.
// False (and `word` empty) at the end of the input.
bool readWord(std::string& word) {
    word.clear();
    if (!stream)
        return false;
    int c;
    while ((c = stream->peek()) >= 0 && isBlank(c))
        stream->get();
    while ((c = stream->peek()) >= 0 && !isBlank(c))
        word.push_back(static_cast<char>(stream->get()));
    return !word.empty();
}

// Consumes the rest of the current line with its line feed into `text` (carriage return
// before the line feed dropped). False when the input had ended already.
bool readLine(std::string& text) {
    text.clear();
    if (!stream || stream->peek() < 0)
        return false;
    int c;
    while ((c = stream->get()) >= 0 && c != '\n')
        text.push_back(static_cast<char>(c));
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    return true;
}

// Consumes the rest of the current line without keeping it (comments).
void skipLine() {
    if (!stream)
        return;
    int c;
    while ((c = stream->get()) >= 0 && c != '\n') {
    }
}

// Prints the refusal of an overlong item and counts it.
void refuse(const char* what, size_t length, int line) {
    ++InpInputErrors;
    MsgPrintf("Error! %s of %zu characters (at most %zu) in file %s line %d\n", what, length,
              kMaxChars, stream ? stream->path.c_str() : "", line);
}

// Copies `text` into the caller's token buffer, refusing it when it is too long.
void storeToken(char* token, const std::string& text, const char* what, int line) {
    size_t n = text.size();
    if (n > kMaxChars) {
        refuse(what, n, line);
        n = kMaxChars;
    }
    std::memcpy(token, text.data(), n);
    token[n] = '\0';
}

// The class a word read now gets: 2 when the next byte ends the line.
int lineStartClass() {
    if (!stream)
        return InpWord;
    int c = stream->peek();
    if (c == '\n' || (c == '\r' && stream->peek(1) == '\n'))
        return InpLineStart;
    return InpWord;
}

[[noreturn]] void commentMismatch(const std::string& word) {
    MsgPrintText("\nError! Miss-mathing comment controls! Last input->", word.c_str());
    FatalStop(StopInput);
}

// Skips the comment that `word` (beginning with "/") opens. On return `word` holds the
// token after the comment; the result is 1, or -1 at the end of the input.
int skipComment(std::string& word) {
    int openings = 0, closings = 0;
    for (;;) {
        // Examine the word from its beginning, pair by pair.
        bool again = false;
        size_t i = 0;
        while (!again && i + 1 < word.size()) {
            char a = word[i], b = word[i + 1];
            if (a == '/' && b == '/') {
                skipLine();
                if (!readWord(word)) {
                    if (openings > closings)
                        commentMismatch(word);
                    return InpEnd;
                }
                if (word[0] == '/' || openings > closings) {
                    again = true;
                    break;
                }
                return InpWord;
            }
            size_t next = i + 1;
            if (a == '/' && b == '*') {
                ++openings;
                next = i + 2;
            } else if (a == '*' && b == '/') {
                ++closings;
                next = i + 2;
            }
            if (openings == closings) {
                if (next >= word.size()) {
                    // The pair ends the word: the comment is over, the next word follows.
                    if (!readWord(word))
                        return InpEnd;
                } else {
                    // The comment ends inside the word: the rest is the next token.
                    word.erase(0, next);
                }
                if (word[0] == '/') {
                    again = true;
                    break;
                }
                return InpWord;
            }
            i = next;
        }
        if (again)
            continue;
        // The word is used up: a block comment goes on, or a lone "/" is dropped.
        if (!readWord(word)) {
            if (openings > closings)
                commentMismatch(word);
            return InpEnd;
        }
        if (openings == closings && word[0] != '/')
            return InpWord;
    }
}

int nextToken(char* token, bool raw) {
    token[0] = '\0';
    int cls = lineStartClass();
    std::string word;
    if (!readWord(word))
        return InpEnd;
    if (!raw && word[0] == '=') {
        // A text: the rest of the line after the "=" word and the blanks that follow it.
        while (stream->peek() == ' ')
            stream->get();
        std::string text;
        int line = stream->line;
        readLine(text);
        storeToken(token, text, "Text", line);
        return InpText;
    }
    if (!raw && word[0] == '/') {
        cls = skipComment(word);
        if (cls == InpEnd)
            return InpEnd;
    }
    if (!raw)
        for (char& c : word)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    storeToken(token, word, "Input word", stream->line);
    return cls;
}

// Reads the next word as a real (C locale) when the whole word is one.
bool readReal(double& value) {
    std::string word;
    if (!readWord(word))
        return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtod(word.c_str(), &end);
    return end && *end == '\0' && errno == 0 && std::isfinite(value);
}

// Reads the next word as an int when the whole word is one.
bool readInt(int& value) {
    std::string word;
    if (!readWord(word))
        return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(word.c_str(), &end, 10);
    if (!end || *end != '\0' || errno != 0 || v < -2147483647L || v > 2147483647L)
        return false;
    value = static_cast<int>(v);
    return true;
}

} // namespace

void InpOpenInputStream(const std::string& path, int /*mode*/) {
    InpCloseInputStream();
    InpInputErrors = 0;
    stream = new InputStream;
    stream->path = path;
    stream->file = std::fopen(path.c_str(), "rb");
}

bool InpIsOpen() { return stream && stream->file; }

void InpCloseInputStream() {
    if (!stream)
        return;
    if (stream->file)
        std::fclose(stream->file);
    delete stream;
    stream = nullptr;
}

const std::string& InpStreamPath() { return stream ? stream->path : noPath; }

int InpStreamLine() { return stream ? stream->line : 0; }

int InpNextToken(char* token) {
    if (!InpIsOpen()) {
        token[0] = '\0';
        return InpEnd;
    }
    return nextToken(token, false);
}

int InpNextRawToken(char* token) {
    if (!InpIsOpen()) {
        token[0] = '\0';
        return InpEnd;
    }
    return nextToken(token, true);
}

int InpReadRestOfLine(char* buffer) {
    buffer[0] = '\0';
    std::string text;
    int line = InpStreamLine();
    if (!InpIsOpen() || !readLine(text))
        return 0;
    if (text.size() > kMaxChars) {
        refuse("Line", text.size(), line);
        std::memcpy(buffer, text.data(), kMaxChars);
        buffer[kMaxChars] = '\0';
        return 0;
    }
    std::memcpy(buffer, text.data(), text.size() + 1);
    return 1;
}

int InpSkipComment(char* token) {
    std::string word = token;
    int cls = skipComment(word);
    storeToken(token, cls == InpEnd ? std::string() : word, "Input word", InpStreamLine());
    return cls;
}

int InpReadHeader(char* token, int mode) {
    ModelDimension = -1;
    InpInitFilePath.clear();
    char line[kInpTokenSize];
    for (;;) {
        int cls = InpNextToken(token);
        if (cls == InpEnd)
            return cls;
        if (std::strcmp(token, "data_version") == 0) {
            double version = 0.0;
            if (!readReal(version)) {
                MsgPrint("\nError! data_version read error");
                return cls;
            }
            InpDataVersion = static_cast<float>(version);
            if (mode == 0 && InpDataVersion > ProgramVersion)
                MsgPrint("Warning! The input data version is newer than the program "
                         "version!\nProgram may not work properly!\n");
            InpReadRestOfLine(line);
        } else if (std::strcmp(token, "data_title") == 0) {
            if (!InpReadRestOfLine(line)) {
                MsgPrint("Error! data_title is too long, max 128 characters!\n");
                return cls;
            }
            TxtCopyN(InpModelTitle, TxtSkipSpaces(line), sizeof InpModelTitle - 1);
        } else if (std::strcmp(token, "initialization_file") == 0) {
            if (!InpReadRestOfLine(line)) {
                MsgPrint("Error! Bad initilization filename!\n");
                return cls;
            }
            // The file name with the blanks at its ends removed (blanks inside are kept).
            std::string name = line;
            size_t first = name.find_first_not_of(" \t\r");
            size_t last = name.find_last_not_of(" \t\r");
            name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
            if (!name.empty() && name.find('.') == std::string::npos)
                name += ".rs";
            InpInitFilePath += name;
        } else if (std::strcmp(token, "field_dimension") == 0) {
            if (!readInt(ModelDimension)) {
                MsgPrint("Error! dimension size read error\n");
                return cls;
            }
            if (mode == 1)
                return cls;
        } else {
            if (mode == 0 && cls != InpText && MdbLookupKeyword(token) >= 0)
                return cls;
            if (cls != InpText && !InpReadRestOfLine(line))
                return cls;
        }
    }
}
