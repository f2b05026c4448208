// A deterministic mutation loop for the fuzz harnesses of tests/fuzz/.
//
// Each harness defines LLVMFuzzerTestOneInput, so it also builds with
// libFuzzer where clang is at hand. This driver stands in for libFuzzer on
// machines with gcc only: it feeds the harness its seeds (every file under
// the given folders), then mutations of them drawn from a fixed-seed
// generator, until the run count or the time is reached. A harness reports a
// fault by crashing or aborting; the driver first writes the input it was
// running to `fuzz-crash-<harness>` in the current folder.
//
//   fuzz_<Name> [--runs N] [--seconds S] [--seed K] [seed folder or file]...
#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes *g_current = nullptr;
std::string g_crashFile;

void writeCurrent(int)
{
    if (g_current) {
        if (FILE *f = std::fopen(g_crashFile.c_str(), "wb")) {
            std::fwrite(g_current->data(), 1, g_current->size(), f);
            std::fclose(f);
        }
    }
    std::signal(SIGABRT, SIG_DFL);
    std::signal(SIGSEGV, SIG_DFL);
    std::raise(SIGABRT);
}

// xorshift64*: the same sequence on every machine.
struct Random
{
    uint64_t state;
    uint64_t next()
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 2685821657736338717ULL;
    }
    size_t below(size_t n) { return n ? size_t(next() % n) : 0; }
};

// Bytes that often change how a text reader goes.
const char *const kTokens[] = {"{", "}", "[", "]", "\"", "'", ":", ",", "//", "/*", "*/", "\\", "\\u", "\\x",
                               "0x", "1e999", "-", "+", ".", "Infinity", "NaN", "null", "true", "false",
                               "\n", "\r", "\t", " ", "\xEF\xBB\xBF", "\xC3", "\xE2\x80\xA8", "\xF0\x9F\x98\x80",
                               "\x00", "9999999999999999999999", "\"\":", "T", "Z", "-13-45"};

Bytes mutate(const Bytes &in, const std::vector<Bytes> &seeds, Random &r)
{
    Bytes out = in;
    const int steps = 1 + int(r.below(4));
    for (int s = 0; s < steps; ++s) {
        switch (r.below(7)) {
        case 0: // flip a bit
            if (!out.empty())
                out[r.below(out.size())] ^= uint8_t(1u << r.below(8));
            break;
        case 1: // set a random byte
            if (!out.empty())
                out[r.below(out.size())] = uint8_t(r.next());
            break;
        case 2: { // delete a run
            if (out.empty())
                break;
            const size_t at = r.below(out.size());
            const size_t n = 1 + r.below(std::min<size_t>(16, out.size() - at));
            out.erase(out.begin() + long(at), out.begin() + long(at + n));
            break;
        }
        case 3: { // insert a token
            const char *t = kTokens[r.below(sizeof kTokens / sizeof *kTokens)];
            const size_t len = std::max<size_t>(1, std::strlen(t));
            const size_t at = r.below(out.size() + 1);
            out.insert(out.begin() + long(at), t, t + len);
            break;
        }
        case 4: { // repeat a run
            if (out.empty())
                break;
            const size_t at = r.below(out.size());
            const size_t n = 1 + r.below(std::min<size_t>(64, out.size() - at));
            const Bytes run(out.begin() + long(at), out.begin() + long(at + n));
            out.insert(out.begin() + long(r.below(out.size() + 1)), run.begin(), run.end());
            break;
        }
        case 5: { // splice in part of another seed
            if (seeds.empty())
                break;
            const Bytes &other = seeds[r.below(seeds.size())];
            if (other.empty())
                break;
            const size_t from = r.below(other.size());
            const size_t n = 1 + r.below(other.size() - from);
            out.insert(out.begin() + long(r.below(out.size() + 1)), other.begin() + long(from),
                       other.begin() + long(from + n));
            break;
        }
        default: // cut the tail
            if (!out.empty())
                out.resize(r.below(out.size()));
            break;
        }
    }
    if (out.size() > (1u << 20))
        out.resize(1u << 20);
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    long long runs = 20000;
    double seconds = 0;
    uint64_t seed = 0x9E3779B97F4A7C15ULL;
    std::vector<Bytes> seeds;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        if (a == QStringLiteral("--runs") && i + 1 < args.size())
            runs = args[++i].toLongLong();
        else if (a == QStringLiteral("--seconds") && i + 1 < args.size())
            seconds = args[++i].toDouble();
        else if (a == QStringLiteral("--seed") && i + 1 < args.size())
            seed = args[++i].toULongLong() | 1;
        else {
            QStringList files;
            if (QFileInfo(a).isDir()) {
                QDirIterator it(a, QDir::Files, QDirIterator::Subdirectories);
                while (it.hasNext())
                    files << it.next();
                files.sort();
            } else {
                files << a;
            }
            for (const QString &path : files) {
                QFile f(path);
                if (f.open(QIODevice::ReadOnly)) {
                    const QByteArray b = f.readAll();
                    seeds.emplace_back(b.begin(), b.end());
                }
            }
        }
    }
    if (seeds.empty())
        seeds.emplace_back();
    g_crashFile = "fuzz-crash-" + QFileInfo(args.value(0)).fileName().toStdString();
    std::signal(SIGABRT, writeCurrent);
    std::signal(SIGSEGV, writeCurrent);

    Random r{seed};
    const auto start = std::chrono::steady_clock::now();
    long long done = 0;
    for (const Bytes &s : seeds) {
        g_current = &s;
        LLVMFuzzerTestOneInput(s.data(), s.size());
        ++done;
    }
    for (;; ++done) {
        if (seconds > 0) {
            if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= seconds)
                break;
        } else if (done >= runs) {
            break;
        }
        const Bytes input = mutate(seeds[r.below(seeds.size())], seeds, r);
        g_current = &input;
        LLVMFuzzerTestOneInput(input.data(), input.size());
        // Now and then a mutation becomes a seed, so inputs drift further.
        if (r.below(64) == 0 && seeds.size() < 4096)
            seeds.push_back(input);
    }
    g_current = nullptr;
    std::printf("%s: %lld inputs, no fault\n", QFileInfo(args.value(0)).fileName().toUtf8().constData(), done);
    return 0;
}
