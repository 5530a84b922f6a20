// Whole A4 pages at 600 dpi, one thread, 64-row calls: Little CMS 2's cmsDoTransform (RGB_8 to
// CMYK_8 through the same 33-point grid as a device link, colour only) and VELDRINA's paths in
// the same process. Each path reports MP/s and x_lcms, its speed over Little CMS's on the same
// page (Little CMS runs first for every page).
//
//   TranslateRGBBitmapToBinary, engine A and engine B: convert, black, screen, pack (planar)
//   TranslateRGBBitmapBits: the grid's C, M, Y through engine A, returned as RGB
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "a4_pages.h"

namespace {

using vbench::Page;
using vbench::PageKind;

// Paints a page on first request, about 104 MB, and keeps it for the process. References into a
// std::map survive later insertions, so a runner can hold one while the other page is added.
const Page& PageOf(PageKind kind) {
    static std::map<PageKind, Page> pages;
    auto it = pages.find(kind);
    if (it == pages.end()) {
        it = pages.emplace(kind, vbench::MakePage(kind, 0, vbench::kPageHeight)).first;
    }
    return it->second;
}

// Megapixels per second by page, written by the Little CMS runs and read by the others. The
// library may call a benchmark several times while it settles the iteration count; the last call's
// rate stays.
std::map<PageKind, double>& LittleCmsRates() {
    static std::map<PageKind, double> rates;
    return rates;
}

enum class Path { kLittleCms, kBinaryA, kBinaryB, kBitmapBits };

// Runs one path over every band of the page; false when a call fails.
class PageRunner {
  public:
    // Builds the transform and one output buffer for a full band, which each call overwrites. For
    // 4960 pixels a planar band takes 620 * 4 * 64 = 158720 bytes, while Little CMS needs 4 bytes
    // a pixel, 1269760.
    PageRunner(Path path, const Page& page) : path_(path), page_(page) {
        if (path == Path::kLittleCms) {
            lcms_ = vbench::MakeLittleCmsTransform();
            out_.resize(static_cast<size_t>(page.width) * vbench::kBandRows * 4);
        } else if (path == Path::kBitmapBits) {
            transform_ = vbench::MakeVeldrinaTransform(0, true);
            out_.resize(static_cast<size_t>(page.Stride()) * vbench::kBandRows);
        } else {
            transform_ = vbench::MakeVeldrinaTransform(path == Path::kBinaryB ? 1 : 0, false);
            out_.resize(vbench::PlanarBandBytes(page.width));
        }
    }
    ~PageRunner() {
        if (lcms_ != nullptr) {
            cmsDeleteTransform(lcms_);
        }
    }
    // Each path sets just one of the two handles. Check this before RunPage, which passes them on
    // untested.
    bool Ready() const { return lcms_ != nullptr || transform_ != nullptr; }

    bool RunPage() {
        for (int32_t top = 0; top < page_.rows; top += vbench::kBandRows) {
            // The height is no multiple of 64: 109 full bands are followed by one of 40 rows.
            const int32_t rows = std::min(vbench::kBandRows, page_.rows - top);
            // The cached page is shared by all runs, so a path that wrote through this pointer
            // would alter the input of those after it.
            auto* src = const_cast<uint8_t*>(page_.bits.data()) +
                        static_cast<size_t>(top) * static_cast<size_t>(page_.Stride());
            if (!RunBand(src, rows)) {
                return false;
            }
        }
        return true;
    }

  private:
    bool RunBand(uint8_t* src, int32_t rows) {
        const int32_t w = page_.width;
        switch (path_) {
            case Path::kLittleCms:
                // Rows are packed without padding, so a band can go in as one run of w * rows
                // pixels. The call returns no status, hence the plain true.
                cmsDoTransform(lcms_, src, out_.data(), static_cast<cmsUInt32Number>(w) * rows);
                return true;
            case Path::kBitmapBits:
                return TranslateRGBBitmapBits(transform_.get(), src, 1, w, rows, page_.Stride(),
                                              out_.data()) != 0;
            // Both binary paths come here; the engine was fixed when the transform was made. The 4
            // selects planar output and must agree with the PlanarBandBytes size of out_.
            default:
                return TranslateRGBBitmapToBinary(transform_.get(), src, 1, w, rows, page_.Stride(),
                                                  out_.data(), 4, &screens_.set, 0) != 0;
        }
    }

    Path path_;
    // Held by reference, so the page must outlive the runner.
    const Page& page_;
    cmsHTRANSFORM lcms_ = nullptr;
    vtest::TransformPtr transform_;
    vbench::Screens screens_;
    std::vector<uint8_t> out_;
};

void BM_Page(benchmark::State& state, Path path, PageKind kind) {
    // The page, transform and buffers are made before the loop, so their cost stays out of the
    // measured time.
    const Page& page = PageOf(kind);
    PageRunner runner(path, page);
    if (!runner.Ready()) {
        state.SkipWithError("no transform");
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = runner.RunPage();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        // The clock brackets RunPage alone, and this hands its reading to the library. The same
        // readings are summed in seconds for the rate below.
        state.SetIterationTime(elapsed.count());
        seconds += elapsed.count();
        if (!ok) {
            state.SkipWithError("a call failed");
            return;
        }
    }
    const double pixels = static_cast<double>(page.width) * page.rows;
    // A page has 34.8 million pixels, so one pass in 0.5 s gives about 69.6 MP/s.
    const double rate = pixels * static_cast<double>(state.iterations()) / seconds / 1e6;
    state.counters["MP/s"] = rate;
    if (path == Path::kLittleCms) {
        LittleCmsRates()[kind] = rate;
    } else if (LittleCmsRates().count(kind) != 0) {
        state.counters["x_lcms"] = rate / LittleCmsRates()[kind];
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::pair<const char*, PageKind> pages[] = {{"photo", PageKind::kPhoto},
                                                      {"document", PageKind::kDocument}};
    // Benchmarks normally run in the order registered, so LittleCms has to stay first: a path
    // moved ahead of it would find no rate and lose x_lcms.
    const std::pair<const char*, Path> paths[] = {{"LittleCms", Path::kLittleCms},
                                                  {"BinaryEngineA", Path::kBinaryA},
                                                  {"BinaryEngineB", Path::kBinaryB},
                                                  {"BitmapBits", Path::kBitmapBits}};
    for (const auto& [pageName, kind] : pages) {
        for (const auto& [pathName, path] : paths) {
            const std::string name = std::string("Page/") + pageName + "/" + pathName;
            // Without UseManualTime the times set in BM_Page would be ignored; with it, the 3
            // second minimum also counts only conversion time.
            benchmark::RegisterBenchmark(name.c_str(), BM_Page, path, kind)
                ->UseManualTime()
                ->MinTime(3.0)
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    // Runs what is registered by now, after Initialize has read the filter and other flags, so
    // registration must come earlier.
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
