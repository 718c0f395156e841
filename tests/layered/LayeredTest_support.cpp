// Helpers of the layered-medium tests.
#include "LayeredTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "foundation/Os.h"
#include "model/ModelGlobals.h"

// Gives the layered-medium tests a scratch working folder, text models and tasks, a way to run the
// program, and reflection coefficients in closed form to compare with. In a program test, text
// from ShotModelText and ShotGatherTaskText goes to files, RunSim25d runs the program on them, and
// ReadSegyWithSegyio turns a resulting gather into numbers. These steps share the process's
// current folder through relative names, so a CScratchDir has to exist before the first of them
// and outlive the last.
CScratchDir::CScratchDir() {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) m_strPrevious = cwd;
    char pattern[] = "/tmp/sim25d_layered_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made || chdir(made) != 0) {
        ADD_FAILURE() << "cannot make and enter a scratch folder";
        return;
    }
    // Set only once the folder has been entered; while it is empty the destructor deletes nothing.
    m_strPath = made;
}

CScratchDir::~CScratchDir() {
    // Leave first, so that the folder being deleted is no longer the current one.
    if (!m_strPrevious.empty() && chdir(m_strPrevious.c_str()) != 0) ADD_FAILURE() << "cannot return";
    if (!m_strPath.empty() && os::DeleteFolderRecursive(m_strPath.c_str()) != 0)
        ADD_FAILURE() << "cannot remove " << m_strPath;
}

void WriteTextFile(const std::string& path, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // a caller loads it or starts a program.
    std::ofstream(path) << text;
}

std::string ReadTextFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    // A missing file and an empty one both give an empty string.
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream s(text);
    std::string line;
    while (std::getline(s, line))
        lines.push_back(line);
    return lines;
}

bool LoadModelText(CRudUzadorazDoc& doc, const std::string& path, const std::string& text) {
    WriteTextFile(path, text);
    // The flag is global, so the caller's value is put back after the load, whether or not it
    // succeeds.
    const int multi = g_bMultiVekFiles;
    g_bMultiVekFiles = 0;
    doc.SetPathName(path.c_str());
    const bool ok = doc.LoadData(1);
    g_bMultiVekFiles = multi;
    return ok;
}

std::unique_ptr<CLayerProfile> MakeProfile(const std::vector<LayerSpec>& layers) {
    auto p = std::make_unique<CLayerProfile>();
    p->n = int(layers.size());
    for (size_t i = 0; i < layers.size(); i++) {
        p->vp[i] = float(layers[i].medium.vp);
        p->vs[i] = float(layers[i].medium.vs);
        p->density[i] = float(layers[i].medium.rho);
        p->thickness[i] = float(layers[i].thickness);
        p->qp[i] = layers[i].qp;
        p->qs[i] = layers[i].qs;
    }
    return p;
}

CAvoTask PTask(float first, float last, float step) {
    CAvoTask t;
    t.waveType = 1;
    t.firstAngle = first;
    t.lastAngle = last;
    t.stepAngle = step;
    return t;
}

namespace {

// cos of the angle of a wave of velocity v at horizontal slowness p, with the
// root that decays downwards beyond the critical slowness.
cdouble Cosine(double v, double p) {
    // The complex argument keeps the root defined when it turns negative: v = 6000 and p = 1/3000
    // give 1 - 4 = -3 and a cosine of about 1.73i.
    return std::sqrt(cdouble(1 - v * v * p * p, 0));
}

} // namespace

// Displacement coefficients for a P wave coming from m1, all over the common denominator D. Both
// media need a nonzero vs, which is divided by. At p = 0 the converted waves vanish and Rpp is (Z2
// - Z1) / (Z2 + Z1) with Z = rho vp, positive over a harder medium; ReflectionSH and
// AiryReflection have the opposite sign.
PCoefficients ZoeppritzP(const Medium& m1, const Medium& m2, double p) {
    const double a1 = m1.vp, b1 = m1.vs, r1 = m1.rho, a2 = m2.vp, b2 = m2.vs, r2 = m2.rho;
    const cdouble ci1 = Cosine(a1, p), ci2 = Cosine(a2, p), cj1 = Cosine(b1, p), cj2 = Cosine(b2, p);
    const double a = r2 * (1 - 2 * b2 * b2 * p * p) - r1 * (1 - 2 * b1 * b1 * p * p);
    const double b = r2 * (1 - 2 * b2 * b2 * p * p) + 2 * r1 * b1 * b1 * p * p;
    const double c = r1 * (1 - 2 * b1 * b1 * p * p) + 2 * r2 * b2 * b2 * p * p;
    const double d = 2 * (r2 * b2 * b2 - r1 * b1 * b1);
    const cdouble E = b * ci1 / a1 + c * ci2 / a2;
    const cdouble F = b * cj1 / b1 + c * cj2 / b2;
    const cdouble G = a - d * ci1 / a1 * cj2 / b2;
    const cdouble H = a - d * ci2 / a2 * cj1 / b1;
    const cdouble D = E * F + G * H * p * p;
    PCoefficients k;
    k.Rpp = ((b * ci1 / a1 - c * ci2 / a2) * F - (a + d * ci1 / a1 * cj2 / b2) * H * p * p) / D;
    k.Rps = -2.0 * ci1 / a1 * (a * b + c * d * ci2 / a2 * cj2 / b2) * p * a1 / (b1 * D);
    k.Tpp = 2.0 * r1 * ci1 / a1 * F * a1 / (a2 * D);
    k.Tps = 2.0 * r1 * ci1 / a1 * H * p * a1 / (b2 * D);
    return k;
}

cdouble ReflectionSH(const Medium& m1, const Medium& m2, double p) {
    const cdouble z1 = m1.rho * m1.vs * Cosine(m1.vs, p);
    const cdouble z2 = m2.rho * m2.vs * Cosine(m2.vs, p);
    return (z1 - z2) / (z1 + z2);
}

// Vertical incidence on a layer of thickness h, with its multiples summed in closed form. With h =
// 300, vp = 6000 and f = 10 the two-way phase is 2 pi, so e = 1, and equal media on both sides
// reflect nothing.
cdouble AiryReflection(const Medium& m0, const Medium& m1, double h, const Medium& m2, double f) {
    auto r = [](const Medium& a, const Medium& b) {
        return (a.rho * a.vp - b.rho * b.vp) / (a.rho * a.vp + b.rho * b.vp);
    };
    const double r01 = r(m0, m1), r12 = r(m1, m2);
    const cdouble e = std::exp(cdouble(0, 2 * 2 * M_PI * f * h / m1.vp));
    return (r01 + r12 * e) / (1.0 + r01 * r12 * e);
}

namespace {

std::string Quoted(const std::string& text) {
    std::string q = "'";
    // A quote cannot be escaped inside single quotes, so it closes them, adds an escaped quote and
    // reopens them: it's becomes 'it'\''s'.
    for (char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

} // namespace

int RunSim25d(int processes, std::string* output, int seconds) {
    std::string command = "timeout " + std::to_string(seconds) + " ";
    // With 0 processes the program starts directly, without the MPI launcher.
    if (processes > 0) command += std::string(SIM25D_MPIEXEC_LINE) + " -n " + std::to_string(processes) + " ";
    command += Quoted(SIM25D_PROGRAM) + " > program-output.txt 2>&1";
    const int status = std::system(command.c_str());
    if (output) *output = ReadTextFile("program-output.txt");
    // An exit status keeps 8 bits, so code 998 arrives as 230. Death by a signal is reported the
    // shell's way, as 128 plus its number.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

SegyFile ReadSegyWithSegyio(const std::string& path) {
    SegyFile file;
    const std::string command = std::string(SIM25D_SYSTEM_PYTHON) + " " + Quoted(SIM25D_SEGY_READER) + " " +
                                Quoted(path) + " > segyio-output.txt 2>&1";
    const int status = std::system(command.c_str());
    const std::string text = ReadTextFile("segyio-output.txt");
    std::istringstream in(text);
    std::string word;
    int traces = 0, interval = 0;
    // The reader's output must start with ok, the trace count, the samples per trace and the
    // interval; otherwise its whole output, error messages included, becomes the error.
    if (status != 0 || !(in >> word) || word != "ok" || !(in >> traces >> file.samples >> interval)) {
        file.error = text;
        return file;
    }
    // Microseconds to milliseconds: 2000 becomes 2.0.
    file.intervalMs = interval / 1000.0;
    file.traces.resize(size_t(traces));
    for (SegyTrace& t : file.traces) {
        in >> t.sourceX >> t.sourceY >> t.receiverX >> t.receiverY >> t.sourceDepth >> t.receiverDepth >>
            t.record;
        t.sourceDepth = -t.sourceDepth;
        t.receiverDepth = -t.receiverDepth;
        t.samples.resize(size_t(file.samples));
        for (float& v : t.samples)
            in >> v;
    }
    // A failed extraction makes the later ones fail too, so this one check covers every trace and
    // sample.
    file.read = bool(in);
    if (!file.read) file.error = "the output of segyio could not be parsed: " + text.substr(0, 200);
    return file;
}

std::string ShotModelText(const ShotModelSetup& s) {
    std::ostringstream m;
    // A rectangle reaching 10 m past both ends of the 0 to 2000 m model. Density is written
    // between the two velocities, unlike the order in Medium.
    auto body = [&m](const char* name, double top, double bottom, const Medium& medium) {
        m << "lh= '" << name << "' laa= 100000 lab= 100000 lx= lz= -10 " << top << " 2010 " << top << " 2010 "
          << bottom << " -10 " << bottom << " lp= " << medium.vp << " lq= " << medium.rho
          << " lr= " << medium.vs << "\n";
    };
    // Attenuation on (bit 26 of gcr's fifth word), so that the bodies' quality
    // factors count; the model's last shot is 2.
    m << "lbh= 'TwoLayers'\nlbx= 0 2000 10\nlby= 0 800 10\nlbt= 0 0.1 0.001\n"
      << "gx= 0 2000 10\ngy= 0 800 10\ngt= 0 0.1 0.001\n"
      << "fx= " << s.firstReceiverX << " " << s.lastReceiverX << " " << s.receiverStep << "\n"
      << "fz= 0 0 0\nfy= 0 0 100\n"
      << "ft= 0 " << s.recordEnd << " " << s.sampleInterval << "\n"
      << "sx= " << s.sourceX << " " << s.sourceX << " 100\nsz= 0 0 0\nsy= 0 0 40\n"
      << "st= 0 30 " << s.signalHz << "\n"
      << "hx= 0 2000 10\nhy= 0 800 10\nht= 0.04 0.1 0.04\nmx= 0 0 1000\n"
      << "gcn= 2 0 0 0 1\ngcr= -1 0 0 2 67633152 96\n"
      << "asx= asz= " << s.sourceX << " 0\n";
    body("Upper", -5, s.interface, s.upper);
    // With an interface at 301 and a middle layer of 300 the lower body starts at 601; with no
    // middle layer it starts at the interface itself.
    const double base = s.interface + s.middleThickness;
    if (s.middleThickness > 0) body("Middle", s.interface, base, s.middle);
    body("Lower", base, 805, s.lower);
    m << "ver5.0\nPrSig=1\n";
    return m.str();
}

std::string ShotGatherTaskText(int firstShot, int lastShot, const std::string& haskelModel,
                               const std::string& profile) {
    // Both text arguments must end in a newline, since a section header may follow directly. The
    // program puts the shot number into the model name, so shot 2 reads two2.vek. One join test
    // searches for the model line and replaces it, so its wording has to stay.
    return "[modeling]\nRun Computation = HaskelModel\nModel Name = two.vek\nFirst Point = " +
           std::to_string(firstShot) + "\nLast Point = " + std::to_string(lastShot) + "\n[HaskelModel]\n" +
           haskelModel + (profile.empty() ? "" : "[profile]\n" + profile);
}
