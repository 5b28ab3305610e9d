// "Datei → Drucken...": which entries go on paper for the family, whether
// secrets are printed in full or masked with a line to write them on, and
// an optional cover sheet; then the preview, the printer (through the
// system's printing, CUPS), or a PDF saved behind a warning. Nothing is
// written to disk by the program on the way to the printer.
#pragma once

#include <QDialog>
#include <QString>
#include <vector>

#include "emergency_sheet.h"
#include "print_sheet.h"

class QCheckBox;
class QFileDialog;
class QPagedPaintDevice;
class QPrinter;
class QPrintPreviewDialog;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace kelmora::ui {

class TPrintForm : public QDialog {
    Q_OBJECT
public:
    explicit TPrintForm(QWidget* parent = nullptr);

    // Offers the store's filled entries, all of them chosen; the vault's
    // file is named on the cover sheet.
    void Start(const TVaultStore& store, const QString& vaultPath);

    std::vector<TEntryPlace> Chosen() const;
    TSheetOptions Options() const;

    // The pages as a PDF, made in memory.
    QByteArray PdfBytes() const;
    // The pages as chosen, drawn onto a printer, a preview's or a PDF; the
    // number of pages.
    int Paint(QPagedPaintDevice& device) const;
    // A preview that shows the pages and prints nothing itself.
    static void ViewOnly(QPrintPreviewDialog& preview);

    QTreeWidget* ChoiceTree;
    QRadioButton* MaskedBtn;
    QRadioButton* FullBtn;
    QCheckBox* CoverBox;
    QPushButton* PreviewBtn;
    QPushButton* PrintBtn;
    QPushButton* PdfBtn;
    QPushButton* CancelBtn;

private:
    void Preview();
    void Print();
    void SavePdf();
    void UpdateButtons();
    QFileDialog& PdfDialog();

    const TVaultStore* store_ = nullptr;
    QString vaultPath_;
    QFileDialog* pdfDialog_ = nullptr;
};

}  // namespace kelmora::ui
