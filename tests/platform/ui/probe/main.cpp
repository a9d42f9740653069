// ui_probe: a small program on the user-interface stand-in, run by the tests as a user
// would run a program: it chooses its resources as the add-in does (the resource library
// beside the program, else its own), prints string 2015 of the chosen table, then runs a
// script of the driver's words (a file, or "-" for standard input) with one word of its own:
//
//   open N     runs the probe's dialog on template N modally and prints what it read
//
// At the end it prints the driver's transcript. Exit status: 0 when the script ran through,
// 1 when a line failed, 2 when an expectation failed or a question went unanswered.
#include "resources/table.h"
#include "ui/dialog.h"
#include "ui/driver.h"
#include "ui/msgbox.h"
#include "win/module.h"
#include "win/timer.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

extern "C" const ResTable ProbeOwnResources;

namespace {
class ProbeDialog : public ui::Dialog {
public:
    explicit ProbeDialog(int templateId) : ui::Dialog(templateId) {}
    std::string name;
    double value = 1.0;

protected:
    void DoDataExchange(ui::DataExchange& dx) override {
        dx.Text(1001, name);
        dx.Text(1002, value);
        dx.MinMax(value, 0.0, 10.0);
    }
};

// The script's lines, run one at a time by the runner and by questions that wait.
struct Script {
    std::vector<std::string> lines;
    size_t next = 0;

    bool RunNext() {
        if (next >= lines.size())
            return false;
        Run(lines[next++]);
        return true;
    }

    void Run(const std::string& line) {
        ui::Driver& driver = ui::TheDriver();
        std::vector<ui::Driver::Word> words;
        if (ui::SplitScriptWords(line, words, nullptr) && !words.empty() && !words[0].quoted &&
            words[0].text == "open") {
            driver.Note("> " + line);
            int id = words.size() == 2 ? std::atoi(words[1].text.c_str()) : 0;
            ProbeDialog dialog(id);
            int result = dialog.DoModal();
            driver.Note("result " + std::to_string(result));
            if (result == ui::IDOK) {
                char value[64];
                std::snprintf(value, sizeof value, "%.15g", dialog.value);
                driver.Note("values: name=\"" + dialog.name + "\" value=" + value);
            }
            return;
        }
        driver.RunScriptLine(line);
    }
};
} // namespace

int main(int argc, char** argv) {
    std::string scriptPath;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--script" && i + 1 < argc) {
            scriptPath = argv[++i];
        } else {
            std::fprintf(stderr, "usage: ui_probe [--script FILE|-]\n");
            return 1;
        }
    }
    ui::Driver& driver = ui::TheDriver();
    Script script;
    if (!scriptPath.empty()) {
        std::ifstream file;
        std::istream* in = &std::cin;
        if (scriptPath != "-") {
            file.open(scriptPath);
            if (!file) {
                std::fprintf(stderr, "ui_probe: cannot read %s\n", scriptPath.c_str());
                return 1;
            }
            in = &file;
        }
        for (std::string line; std::getline(*in, line);)
            script.lines.push_back(line);
        win::UseVirtualClock();
        driver.SetStrict(true);
        driver.SetScriptPump([&] { return script.RunNext(); });
    }

    // The resources, chosen as the add-in chooses them: the library beside the program.
    res::Table own(&ProbeOwnResources);
    res::ResourceLibrary library;
    const res::Table* table = &own;
    std::string path = win::ExecutableFolder() + res::kLibraryFileName;
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        if (library.Load(path)) {
            table = library.GetTable();
        } else {
            std::fprintf(stderr, "ui_probe: %s\n", library.ErrorText().c_str());
            ui::AfxMessageBox("Error = " + std::to_string(library.Error()), ui::MB_OK);
        }
    }
    res::Scope scope(table);
    driver.Note("string 2015: " + res::LoadString(2015));

    while (driver.CurrentStatus() == ui::Driver::Status::Ok && script.RunNext()) {
    }
    for (const std::string& line : driver.Transcript())
        std::printf("%s\n", line.c_str());
    ui::Driver::Status status = driver.CurrentStatus();
    if (status != ui::Driver::Status::Ok)
        std::fprintf(stderr, "ui_probe: %s\n", driver.FailureText().c_str());
    return static_cast<int>(status);
}
