// The keys of a shot-gather task and the names of its model and gather files.
#include "layered/Haskel.h"

#include <cstring>

#include "foundation/Print.h"
#include "model/ModelGlobals.h"
#include "run/FileNames.h"
#include "run/RunGlobals.h"

namespace {

// Shared by all the lookups that report a missing key; the text does not say which key it was.
const char* const kMissing = "Error haskell parameter!";

// Typed lookups of one section: a missing key keeps its default (after the
// mode's message where the mode has one); a value of the wrong type makes the
// task invalid.
class CKeys {
  public:
    explicit CKeys(const CTaskLines& lines) : m_lines(lines) {}

    // True only when the key was found with a valid value, so the result can tell a given value
    // from a default.
    bool Int(const char* section, const char* key, int& v, bool reportMissing = true) {
        return Done(get_parameter_int(m_lines, section, key, &v), reportMissing);
    }
    void Float(const char* section, const char* key, double& v) {
        // The float copy is written back only for a found key; otherwise the double default keeps
        // its full precision.
        float f = float(v);
        if (Done(get_parameter_float(m_lines, section, key, &f), true)) v = f;
    }
    void Bool(const char* section, const char* key, bool& v) {
        Done(get_parameter_bool(m_lines, section, key, &v), false);
    }
    bool Text(const char* section, const char* key, std::string& v) {
        return Done(get_parameter_string(m_lines, section, key, &v), false);
    }
    // A whole number from a real value (the down-going wave type).
    void RealInt(const char* section, const char* key, int& v) {
        float f = float(v);
        // The fraction is cut off: 2.7 becomes 2. The range is checked later by CheckKeys.
        if (Done(get_parameter_REALNUM(m_lines, section, key, &f), true)) v = int(f);
    }
    // Stays true once any lookup has met a wrong type, so the reader can go through many keys and
    // test once at the end.
    bool Invalid() const { return m_bInvalid; }

  private:
    // Sorts a lookup's result into found, missing or invalid. A missing section is treated like a
    // missing key; an invalid value sets the flag and also returns false.
    bool Done(int result, bool reportMissing) {
        if (result == kTaskValueInvalid) m_bInvalid = true;
        if (result == kTaskKeyMissing || result == kTaskSectionMissing) {
            if (reportMissing) u_Print("%s", kMissing);
            return false;
        }
        return result == kTaskKeyFound;
    }

    // Held by reference: the lines must outlive this object.
    const CTaskLines& m_lines;
    bool m_bInvalid = false;
};

// Returns false in every case, so that a check can report and fail in one statement.
bool Refuse(const char* section, const char* key, int value, const char* why) {
    u_Error("Error! Key '%s\\%s' of the 'runtask.ini' file is %d: %s.\n", section, key, value, why);
    return false;
}

// Values the computation cannot take.
bool CheckKeys(const CShotGatherTask& t) {
    // The first bad key ends the check, so one message is printed per run.
    const char* const hm = "[HaskelModel]";
    if (t.waves.down < 1 || t.waves.down > 3)
        return Refuse(hm, "down wave", t.waves.down, "the down-going wave is 1 (P), 2 or 3 (S)");
    if (t.lines < 1) return Refuse(hm, "KolY reciever", t.lines, "at least one receiver line is needed");
    if (t.c1 < 1) return Refuse(hm, "coeff P1", t.c1, "the slowness limit is at least 1 slowest slowness");
    if (t.c2 < 0) return Refuse(hm, "coeff P2", t.c2, "the crossline slowness limit cannot be negative");
    // With the formula on, n1 is computed per shot, so the task may leave it out.
    if (!t.formula && t.n1 < 1)
        return Refuse(hm, "number P1", t.n1,
                      "give the number of inline slownesses (at least 1), or formula = 1 to take it from "
                      "the model");
    if (t.n2 < 1) return Refuse(hm, "number P2", t.n2, "the number of crossline slownesses is at least 1");
    if (t.firstShot < 1) return Refuse("[modeling]", "First Point", t.firstShot, "shots are counted from 1");
    // A last shot that was not given is only provisional here and is taken from the first shot's
    // model later.
    if (t.lastShotGiven && t.lastShot < t.firstShot)
        return Refuse("[modeling]", "Last Point", t.lastShot, "the last shot lies below the first");
    return true;
}

} // namespace

// Removes the extension but keeps the folder: "data/model.vek" gives "data/model". A dot inside a
// folder name, as in "data.v2/model", or at the start of the file name is not an extension, and
// the name stays whole.
std::string ModelBaseName(const std::string& name) {
    const size_t slash = name.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = name.rfind('.');
    return dot != std::string::npos && dot > start ? name.substr(0, dot) : name;
}

// Component "X" and shot 3 give "X-3.sgy", the name under which the trace synthesis writes that
// gather.
std::string GetSumGathFileName(const char* component, int shot) {
    return std::string(component) + "-" + std::to_string(shot) + ".sgy";
}

// Base "line" and component "X" give "line+GathHX.sgy".
std::string GetGatherName(const char* component, const std::string& base) {
    return base + "+GathH" + component + ".sgy";
}

// Fills the task and also sets three globals: the model name, the polygon switch and the file
// template. An early return can leave some of them already changed.
int ReadShotGatherKeys(const CTaskLines& lines, CShotGatherTask& task) {
    CKeys keys(lines);
    const char* const md = "[modeling]";
    keys.Int(md, "First Point", task.firstShot, false);
    task.lastShotGiven = keys.Int(md, "Last Point", task.lastShot, false);
    // Keeps the range valid until the first model is loaded.
    if (!task.lastShotGiven) task.lastShot = task.firstShot;

    std::string model;
    // Text returns false for a missing name and for a wrong type alike; the flag tells them apart.
    // It is also set by a wrong type in the shot keys above.
    if (!keys.Text(md, "Model Name", model))
        return keys.Invalid() ? kShotGatherInvalid : kShotGatherNoModelName;
    task.modelBase = ModelBaseName(model);
    // The >= leaves room for the terminating zero, which the copy below includes.
    if (task.modelBase.empty() || task.modelBase.size() >= sizeof g_strModelNameP) {
        u_Error("Error! Key '[modeling]\\Model Name' of the 'runtask.ini' file must name a model file of at "
                "most %d characters.\n",
                int(sizeof g_strModelNameP) - 1);
        return kShotGatherInvalid;
    }
    std::memcpy(g_strModelNameP, task.modelBase.c_str(), task.modelBase.size() + 1);
    // Reset before reading, because a global could still hold a value from earlier; a missing key
    // then means true.
    bUsePolygons = true;
    keys.Bool(md, "use polygons", bUsePolygons);
    std::string pattern;
    g_strFileTemplate.clear();
    if (keys.Text(md, "File Template", pattern) && !pattern.empty()) {
        if (!IsValidFileTemplate(pattern.c_str())) {
            u_Error("Error! Key '[modeling]\\File Template' of the 'runtask.ini' file: a template holds "
                    "exactly two \"%%s\" fields (model name, kind word) and writes a '%%' as \"%%%%\".\n");
            return kShotGatherInvalid;
        }
        g_strFileTemplate = pattern;
    }

    const char* const hm = "[HaskelModel]";
    keys.RealInt(hm, "down wave", task.waves.down);
    keys.Int(hm, "Ybeg reciever", task.ybeg);
    keys.Int(hm, "dy reciever", task.dy);
    keys.Int(hm, "KolY reciever", task.lines);
    keys.Int(hm, "coeff P1", task.c1);
    keys.Int(hm, "coeff P2", task.c2);
    keys.Int(hm, "number P1", task.n1);
    keys.Int(hm, "number P2", task.n2);
    keys.Int(hm, "type", task.waves.type, false);
    int formula = 0;
    keys.Int(hm, "formula", formula, false);
    // Exactly 1 turns the formula on; any other number leaves it off.
    task.formula = formula == 1;
    keys.Int(hm, "krat", task.waves.krat, false);
    // Asked for only when krat is in use, so that other tasks do not get the missing-key message.
    if (task.waves.krat != 0) keys.Int(hm, "koeff", task.waves.koeff);

    const char* const pr = "[profile]";
    keys.Float(pr, "left", task.left);
    keys.Float(pr, "right", task.right);
    keys.Float(pr, "top", task.top);
    keys.Float(pr, "bottom", task.bottom);
    int threads = 1; // read for the record: the mode runs one thread per process
    // The value is not used, but one of the wrong type still makes the task invalid.
    keys.Int("[optimization]", "threads per process", threads);
    keys.Bool(pr, "foot", task.foot);
    // The wrong-type test comes first, so that range messages are given only for values that were
    // read properly.
    if (keys.Invalid() || !CheckKeys(task)) return kShotGatherInvalid;
    return kShotGatherDone;
}
