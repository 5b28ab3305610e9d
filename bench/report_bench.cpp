// The password report and the print preview of the "Notfallblatt" over a
// full vault (every slot filled) against opening the search dialog, each
// until its first frame is painted: the report must appear within a frame
// of opening, the preview (every page drawn) within a second. And the
// offline lookup of known passwords: reads per password in a list of ten
// million lines, counted.
#include <QApplication>
#include <QListWidget>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRadioButton>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>

#include "breach_list.h"
#include "breach_list_file.h"
#include "ratio_reporter.h"
#include "print_dialog.h"
#include "report_dialog.h"
#include "search_dialog.h"
#include "secure_memory.h"

namespace {

using namespace kelmora;

TVaultStore& FullStore() {
    static auto store = [] {
        auto s = MakeSecure<TVaultStore>();
        std::mt19937 random(5);
        std::string v(255, ' ');
        for (int32_t n = 0; n < kValueCount; ++n) {
            for (char& c : v) c = static_cast<char>(33 + random() % 94);
            s->SetByIndex(n, v);
        }
        return s;
    }();
    return *store;
}

// Opened, painted once, closed: what a person waits for until it shows.
template <typename Dialog, typename Start>
void Open(benchmark::State& state, Start start) {
    Dialog dialog;
    for (auto _ : state) {
        start(dialog);
        dialog.show();
        dialog.repaint();
        dialog.reject();
    }
}

void BM_OpenReport(benchmark::State& state) {
    Open<ui::TReportForm>(state, [](ui::TReportForm& d) { d.Start(FullStore(), "16 Zeichen lang!"); });
}

void BM_OpenSearch(benchmark::State& state) {
    Open<ui::TSearchForm>(state, [](ui::TSearchForm& d) { d.Start(FullStore()); });
}

// Every entry chosen, every secret in full: the most there is to draw.
void BM_OpenPrintPreview(benchmark::State& state) {
    ui::TPrintForm form;
    form.Start(FullStore(), QStringLiteral("/home/anna/tresor.kelx"));
    form.FullBtn->setChecked(true);
    int pages = 0;
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        QPrintPreviewDialog preview(&printer);
        ui::TPrintForm::ViewOnly(preview);
        QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, [&](QPrinter* p) { pages = form.Paint(*p); });
        preview.show();
        preview.repaint();
        preview.reject();
    }
    state.counters["pages"] = pages;
}

void BM_KnownPasswordLookup(benchmark::State& state) {
    const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                             "/kelmora-bench-list-" + std::to_string(::getpid()) + ".txt";
    std::map<std::string, uint64_t> known;
    for (int i = 0; i < 100; ++i) known["bekannt-" + std::to_string(i)] = 1;
    if (!WriteList(path, 10000000, known)) std::abort();
    TBreachList list;
    if (list.Open(path) != TBreachListOpen::Ok) std::abort();
    uint64_t looked = 0;
    for (auto _ : state) {
        const std::string password = (looked % 2 ? "bekannt-" : "unbekannt-") + std::to_string(looked % 100);
        benchmark::DoNotOptimize(list.TimesSeen(password));
        ++looked;
    }
    state.counters["reads_per_password"] = static_cast<double>(list.Reads()) / static_cast<double>(looked);
    ::unlink(path.c_str());
}

BENCHMARK(BM_OpenReport)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly();
BENCHMARK(BM_OpenSearch)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly();
BENCHMARK(BM_OpenPrintPreview)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(1)->ReportAggregatesOnly();
BENCHMARK(BM_KnownPasswordLookup)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kelmora::bench::RunInTurns(argc, argv, {{"BM_OpenReport", "BM_OpenSearch"}, {"BM_OpenPrintPreview", "BM_OpenSearch"}});
    return 0;
}
