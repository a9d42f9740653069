// Scene files: the host's documents on disk. A text file, one statement a line, "#" starts a
// comment; words are separated by blanks, a word with blanks is written in double quotes (\"
// and \\ inside). Statements:
//
//   unit mm|cm|m|in|ft|yd           the document's length unit (default mm)
//   rendering N                     the rendering mode (default 6, advanced)
//   driver NAME                     the graphics driver (default "direct3d")
//   window WIDTH HEIGHT             the view's size in pixels (default 800 600)
//   camera position X Y Z target X Y Z field RADIANS     (metres; default: the whole scene)
//   assembly ID [name N] [parent ID] [move X Y Z] [turn AX AY AZ DEGREES] [FLAGS]
//   part ID file PATH [name N] [type 1|20] [parent ID] [move ...] [turn ...] [FLAGS]
//
// FLAGS are the words hidden, excluded, suppressed. A placement turns the item about its own
// origin, then moves it (metres), in its parent's coordinates. Part files are STEP or BREP; a
// relative path is taken from the scene file's folder; BREP files are read in the document's
// unit. Ids are positive and unique; a parent must be an assembly of the same file; items may
// come in any order.
#pragma once

#include "host/geom.h"

#include <optional>
#include <string>
#include <vector>

namespace host {

// What a scene file says of one item (and what the host keeps of it).
struct ItemRecord {
    int id = 0;
    int type = 1;      // parts 1 or 20, assemblies 2
    std::string name;  // default: the file's stem, or "Assembly<id>"
    std::string file;  // absolute path of a part's file
    // Placement in the parent's coordinates: a turn about the item's origin, then a move.
    Vec3 move;
    Vec3 turnAxis{0, 0, 1};
    double turnDegrees = 0;
    bool hidden = false, excluded = false, suppressed = false;
    bool IsAssembly() const { return type == 2; }
    Affine Local() const { return Affine::TurnThenMove(turnAxis, turnDegrees, move); }
};

struct SceneFileItem : ItemRecord {
    int line = 0;
    int parent = 0; // 0: at the top
};

struct SceneFileCamera {
    Vec3 position, target;
    double field = 0.5;
};

struct SceneFile {
    int unit = 0;
    int rendering = 6;
    std::string driver = "direct3d";
    int width = 800, height = 600;
    std::optional<SceneFileCamera> camera;
    std::vector<SceneFileItem> items; // in file order
};

// Splits a line into words (blank-separated, "quoted" with \" and \\ inside, "#" ends the
// line); false with the reason for an unterminated quote.
bool SplitWords(const std::string& line, std::vector<std::string>& words, std::string& why);
// A number in C notation; false unless the whole word is one finite number.
bool ParseNumber(const std::string& word, double& value);
// An integer (within +-2e9) in C notation.
bool ParseInt(const std::string& word, int& value);
// The word quoted when it needs it.
std::string QuoteWord(const std::string& word);

// The unit code of a unit word (mm 0 ... yd 5), -1 when unknown; and the word of a code.
int UnitCode(const std::string& word);
std::string UnitWord(int code);

// Reads `path`; false with "<path>:<line>: <reason>" in `error` (no line for a file that
// cannot be read).
bool ReadSceneFile(const std::string& path, SceneFile& scene, std::string& error);
// The text of a scene file to be written at `path` (part files relative to its folder when
// they lie below it).
std::string SceneFileText(const SceneFile& scene, const std::string& path);
// Writes through a temporary file and a rename; false with the reason.
bool WriteSceneFile(const SceneFile& scene, const std::string& path, std::string& error);

} // namespace host
