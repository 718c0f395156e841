// Lines of the four modelling-settings records.
#include "model/ModelingData.h"

#include <cstring>

#include "foundation/Archive.h"
#include "model/TextScan.h"

namespace {

// Result of offering a line to one key.
enum Take { kNotMine, kTaken, kBadValue };

// A value is read as the C library reads it: its leading number counts and
// text glued to it is dropped (and noted); a value without a number is bad.
Take TakeDouble(CString& line, const char* key, double& field, CReadNotes* notes) {
    // A line with another key is left untouched, so the caller can offer it to the next key.
    if (!StartsWith(line, key)) return kNotMine;
    CTextCursor value(line.GetString() + std::strlen(key), TokenRule::Prefix, notes);
    // Read into a local first: a value without a number leaves both the field and the line as they
    // were.
    double v;
    if (!value.Double(v)) return kBadValue;
    if (!value.AtEnd())
        CReadNotes::Add(notes, "drops '%s' after the value", Excerpt(value.Rest()).GetString());
    field = v;
    // An empty line is the sign that it has been taken; the FromString methods return true on it
    // at once.
    line.Empty();
    return kTaken;
}

// Follows the same steps as TakeDouble for an integer field: a foreign key or a bad value changes
// nothing, and a good value is stored and empties the line.
Take TakeInt(CString& line, const char* key, int32_t& field, CReadNotes* notes) {
    if (!StartsWith(line, key)) return kNotMine;
    CTextCursor value(line.GetString() + std::strlen(key), TokenRule::Prefix, notes);
    int32_t v;
    if (!value.Int32(v)) return kBadValue;
    if (!value.AtEnd())
        CReadNotes::Add(notes, "drops '%s' after the value", Excerpt(value.Rest()).GetString());
    field = v;
    line.Empty();
    return kTaken;
}

// Pairs a key, including its '=', with the member it fills. The pointer leads into the record
// being read, so the tables are built anew in each FromString call.
struct DoubleKey {
    const char* key;
    double* field;
};
struct IntKey {
    const char* key;
    int32_t* field;
};

// Offers the line to each key in turn; stops at the first that knows it.
template <size_t ND, size_t NI>
bool Offer(CString& line, const DoubleKey (&dk)[ND], const IntKey (&ik)[NI], CReadNotes* notes) {
    if (line.IsEmpty()) return true;
    for (const DoubleKey& k : dk) {
        const Take t = TakeDouble(line, k.key, *k.field, notes);
        // A known key ends the search whether its value was good or bad; false comes back for a
        // bad value alone.
        if (t != kNotMine) return t == kTaken;
    }
    for (const IntKey& k : ik) {
        const Take t = TakeInt(line, k.key, *k.field, notes);
        if (t != kNotMine) return t == kTaken;
    }
    // No key matched. This is no failure: the line keeps its text, by which the caller can tell
    // that it was not taken.
    return true;
}

} // namespace

bool CModelingData_2D::FromString(CString& line, CReadNotes* notes) {
    if (line.IsEmpty()) return true;
    Take t = TakeInt(line, "2D::Order=", Order, notes);
    // Tried only after kNotMine, so that a bad value of the first key is not overwritten by the
    // result for the second.
    if (t == kNotMine) t = TakeInt(line, "2D::PML=", PML, notes);
    return t != kBadValue;
}

void CModelingData_2D::Write(CArchive& ar) const {
    WriteFormatted(ar, "2D::Order=%d\r\n", int(Order));
    // The member keeps the integer as read, but the flag is written as 0 or 1: a 5 read from the
    // file goes out as 1.
    WriteFormatted(ar, "2D::PML=%d\r\n", PML ? 1 : 0);
}

bool CModelingData_RT::FromString(CString& line, CReadNotes* notes) {
    const DoubleKey dk[] = {{"RT::maxSlope=", &maxSlope},
                            {"RT::maxCurvature=", &maxCurvature},
                            {"RT::maxAngleDifference=", &maxAngleDifference},
                            {"RT::maxApertureAngle=", &maxApertureAngle},
                            {"RT::dz=", &dz}};
    const IntKey ik[] = {{"RT::ThinLayers=", &ThinLayers}};
    return Offer(line, dk, ik, notes);
}

// %g keeps six significant digits, so 0.1234567 is written as 0.123457. The order of the lines
// does not matter to FromString, which finds each by its key.
void CModelingData_RT::Write(CArchive& ar) const {
    WriteFormatted(ar, "RT::maxSlope=%g\r\n", maxSlope);
    WriteFormatted(ar, "RT::maxCurvature=%g\r\n", maxCurvature);
    WriteFormatted(ar, "RT::maxAngleDifference=%g\r\n", maxAngleDifference);
    WriteFormatted(ar, "RT::maxApertureAngle=%g\r\n", maxApertureAngle);
    WriteFormatted(ar, "RT::ThinLayers=%d\r\n", ThinLayers ? 1 : 0);
    WriteFormatted(ar, "RT::dz=%g\r\n", dz);
}

bool CModelingData_HT::FromString(CString& line, CReadNotes* notes) {
    const DoubleKey dk[] = {{"HT::Ystart=", &Ystart}, {"HT::Ystop=", &Ystop},   {"HT::dY=", &dY},
                            {"HT::maxDTp=", &maxDTp}, {"HT::maxDTs=", &maxDTs}, {"HT::dz=", &dz}};
    const IntKey ik[] = {
        {"HT::numDTp=", &numDTp}, {"HT::numDTs=", &numDTs}, {"HT::SourseType=", &SourseType}};
    // The key texts here and in Write must stay the same letter for letter, including
    // "SourseType", or a written file would not be read back.
    return Offer(line, dk, ik, notes);
}

void CModelingData_HT::Write(CArchive& ar) const {
    WriteFormatted(ar, "HT::Ystart=%g\r\n", Ystart);
    WriteFormatted(ar, "HT::Ystop=%g\r\n", Ystop);
    WriteFormatted(ar, "HT::dY=%g\r\n", dY);
    WriteFormatted(ar, "HT::maxDTp=%g\r\n", maxDTp);
    WriteFormatted(ar, "HT::numDTp=%d\r\n", int(numDTp));
    WriteFormatted(ar, "HT::maxDTs=%g\r\n", maxDTs);
    WriteFormatted(ar, "HT::numDTs=%d\r\n", int(numDTs));
    WriteFormatted(ar, "HT::dz=%g\r\n", dz);
    WriteFormatted(ar, "HT::SourseType=%d\r\n", int(SourseType));
}

// Does not use Offer, because several keys convert their value or set two members. Those values go
// through the locals v and n and reach the members only after kTaken.
bool CModelingData_25D::FromString(CString& line, CReadNotes* notes) {
    if (line.IsEmpty()) return true;
    if (StartsWith(line, "2.5D::DirStressType=")) {
        // Looks at the single character after '='. Anything but a capital X, Y or Z, also an empty
        // value, gives -1, so this key never reports a bad value.
        switch (line.GetString()[std::strlen("2.5D::DirStressType=")]) {
        case 'X':
            DirStressType = 0;
            break;
        case 'Y':
            DirStressType = 1;
            break;
        case 'Z':
            DirStressType = 2;
            break;
        default:
            DirStressType = -1;
            break;
        }
        line.Empty();
        return true;
    }
    double v;
    int32_t n;
    Take t = TakeDouble(line, "2.5D::K2max=", v, notes);
    if (t == kTaken) {
        K2max = v;
        K2min = -v;
    }
    // Each known key must return here. Otherwise the next call would see the emptied line, or
    // another key, and replace t with kNotMine, losing a kBadValue.
    if (t != kNotMine) return t == kTaken;
    t = TakeInt(line, "2.5D::K2num=", n, notes);
    // Integer division makes the count odd, so that one plane falls on zero: 4 becomes 5, 5 stays
    // 5 and 0 becomes 1.
    if (t == kTaken) K2num = (n / 2) * 2 + 1; // the planes lie symmetric about k2 = 0
    if (t != kNotMine) return t == kTaken;
    t = TakeInt(line, "2.5D::TrueSpreding=", n, notes);
    if (t == kTaken) TrueSpreding = n != 0 ? 1 : 0;
    if (t != kNotMine) return t == kTaken;
    t = TakeDouble(line, "2.5D::Yoffset=", Yoffset, notes);
    if (t != kNotMine) return t == kTaken;
    t = TakeDouble(line, "2.5D::dz=", v, notes);
    if (t == kTaken) dz = dz2 = v;
    if (t != kNotMine) return t == kTaken;
    t = TakeDouble(line, "2.5D::dt=", v, notes);
    // A value of 2.5 is stored as 0.0025; Write multiplies by 1000 to give the file's unit back.
    if (t == kTaken) dt = v * 0.001; // milliseconds in the file
    return t != kBadValue;
}

void CModelingData_25D::Write(CArchive& ar) const {
    static const char kAxis[] = {'X', 'Y', 'Z'};
    // A type outside 0..2 is written as 'O', which FromString turns back into -1.
    const char axis = (DirStressType >= 0 && DirStressType <= 2) ? kAxis[DirStressType] : 'O';
    // K2min and dz2 have no lines of their own, since reading K2max and dz sets them again.
    WriteFormatted(ar, "2.5D::K2max=%g\r\n", K2max);
    WriteFormatted(ar, "2.5D::K2num=%d\r\n", int(K2num));
    WriteFormatted(ar, "2.5D::Yoffset=%g\r\n", Yoffset);
    WriteFormatted(ar, "2.5D::TrueSpreding=%d\r\n", int(TrueSpreding));
    WriteFormatted(ar, "2.5D::DirStressType=%c\r\n", axis);
    WriteFormatted(ar, "2.5D::dz=%g\r\n", dz);
    WriteFormatted(ar, "2.5D::dt=%g\r\n", dt * 1000);
}
