// Writing the model file: header, records of receivers, shots and bodies, and
// the three versioned sections. Lines end with CR LF.
#include "foundation/Archive.h"
#include "model/ModelGlobals.h"
#include "model/TextScan.h"
#include "model/VekDoc.h"

namespace {

// Writes the model as text: header ranges and flags, then the records, then the sections that
// ReadSections takes back. WriteDocument does the first two and ends by calling WriteSections.
// Header lines and records begin with CR LF while section lines mostly end with it, so the joints
// between the two styles need a break of their own. The order of the sections is fixed, because
// the reader knows them by position and not by number.
const char* const kRangeKeyNames[] = {"gx=", "gz=", "gy=", "gt=", "fx=", "fz=", "fy=", "ft=", "sx=", "sz=",
                                      "sy=", "st=", "hx=", "hz=", "hy=", "ht=", "mx=", "mz=", "my=", "mt="};

// The default serves 't', the only other axis letter in the key table.
int AxisOf(char letter) {
    switch (letter) {
    case 'x':
        return RA_X;
    case 'y':
        return RA_Y;
    case 'z':
        return RA_Z;
    default:
        return RA_T;
    }
}

int GroupOf(char letter) {
    switch (letter) {
    case 'g':
        return RG_G;
    case 'f':
        return RG_F;
    case 's':
        return RG_S;
    case 'h':
        return RG_H;
    default:
        return RG_M;
    }
}

// The break goes in front, so the last record leaves its line open and the caller has to close it.
void PutRecord(CArchive& ar, const CString& record) {
    ar.WriteString("\r\n");
    ar.WriteString(record.GetString());
}

} // namespace

void CVekDoc::WriteDocument(CArchive& ar) {
    const CDocHeader& h = m_Header;
    WriteFormatted(ar, "\r\nlbs= %d", int(h.m_nLbs));
    WriteFormatted(ar, "\r\nlbh= '%s'", h.m_strName.GetString());
    WriteFormatted(ar, "\r\nlbx= %lg %lg %lg", h.m_X.min, h.m_X.max, h.m_X.step);
    WriteFormatted(ar, "\r\nlby= %lg %lg %lg", h.m_Y.min, h.m_Y.max, h.m_Y.step);
    WriteFormatted(ar, "\r\nlbz= %lg %lg %lg", h.m_Z.min, h.m_Z.max, h.m_Z.step);
    WriteFormatted(ar, "\r\nlbt= %lg %lg %lg", h.m_T.min, h.m_T.max, h.m_T.step);
    for (const char* key : kRangeKeyNames) {
        // The first letter of the key picks the group and the second the axis: "gx=" writes the
        // range at RG_G, RA_X.
        const DOC_RANGE& r = h.Range(GroupOf(key[0]), AxisOf(key[1]));
        WriteFormatted(ar, "\r\n%s %lg %lg %lg", key, r.min, r.max, r.step);
    }
    ar.WriteString("\r\ngcn=");
    for (int32_t w : h.m_Gcn)
        WriteFormatted(ar, " %d", int(w));
    ar.WriteString("\r\ngcr=");
    // The sixth word goes out with its GCR5_FILE_INVERTED bits flipped; the same XOR applied again
    // restores it. The value in memory is not changed.
    for (int i = 0; i < 6; i++)
        WriteFormatted(ar, " %d", int(i == 5 ? h.m_Gcr[i] ^ int32_t(GCR5_FILE_INVERTED) : h.m_Gcr[i]));
    ar.WriteString("\r\ngst=");
    for (int32_t w : h.m_Gst)
        WriteFormatted(ar, " %u", unsigned(uint32_t(w)));

    CString record;
    m_Receivers.SaveReceivers(record);
    PutRecord(ar, record);
    if (m_Receivers.SaveReferencePolyline(record)) PutRecord(ar, record);
    m_ExplPoints.SaveExplPoints(record);
    PutRecord(ar, record);
    if (m_ExplPoints.SaveReferencePolyline(record)) PutRecord(ar, record);
    for (size_t i = 0; i < m_Polygons.size(); i++)
        if (m_Polygons[i].SaveToString(record, int(i))) PutRecord(ar, record);
    // Closes the last record, so that "ver" starts a line of its own, where IsVersionLine looks
    // for it.
    ar.WriteString("\r\n");
    WriteSections(ar);
}

void CVekDoc::WriteSections(CArchive& ar) {
    ar.WriteString("ver5.0\r\n");
    WriteFormatted(ar, "PrSig=%d\r\n", int(m_nPrSig));
    WriteFormatted(ar, "Fi0=%f\r\n", m_dFi0);
    WriteFormatted(ar, "SuprCoef=%f\r\n", m_dSuprCoef);
    WriteFormatted(ar, "SignDT=%f\r\n", m_dSignDT);
    WriteFormatted(ar, "SignT1=%f\r\n", m_dSignT1);
    if (m_nSignTbl > 0 && m_pSignTbl != nullptr) {
        ar.WriteString("signtbl=");
        // The reader counts only values that end with ';', so the last one needs it too: 0.5 and
        // -1 give "0.500000;-1.000000;".
        for (int i = 0; i < m_nSignTbl; i++)
            WriteFormatted(ar, "%6f;", m_pSignTbl[i]);
        ar.WriteString("\r\n");
    }

    // No break follows "3D:", since PutRecord puts one before each body; the one after the loop
    // closes the last line, or "3D:" itself when there are no bodies.
    ar.WriteString("ver5.1\r\n3D:");
    CString record;
    // The reader pairs these lines with the bodies by position alone, so they must keep the order
    // of m_Polygons.
    for (size_t i = 0; i < m_Polygons.size(); i++) {
        m_Polygons[i].Save3dToString(record, int(i));
        PutRecord(ar, record);
    }
    ar.WriteString("\r\n");
    WriteFormatted(ar, "SignMinPhase=%d\r\n", int(m_nSignMinPhase));
    ar.WriteString("\r\n");
    WriteFormatted(ar, "AnisOrientation=%s\r\n", g_AnisOrientation ? "vert" : "horz");
    ar.WriteString("\r\n");
    WriteFormatted(ar, "FractOrientation=%s\r\n", g_FractOrientation ? "vert" : "horz");
    // Written even at level 1, so the file does not depend on the default that ReadSections sets.
    WriteFormatted(ar, "ViscoLevel=%d\r\n", int(m_nViscoLevel));

    ar.WriteString("\r\nver8.0\r\n");
    m_Data2D.Write(ar);
    m_DataRT.Write(ar);
    m_DataHT.Write(ar);
    m_Data25D.Write(ar);
}
