/*
 * Runs the print dialog. Start fills a tree with the store's printable entries, grouped under
 * category nodes and all checked, and every later action reads the choice back through Chosen and
 * Options. Preview, Print and the PDF save all end in Paint. Paint hands the store, a plan built
 * from the chosen places and the options to PaintEmergencySheet, on whatever paged device the
 * caller set up. The three output buttons stay enabled only while at least one entry is checked.
 * Start must run before anything is painted: until then the store pointer is null and Paint yields
 * no pages.
 */
#include "print_dialog.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <span>

#include "accessible_views.h"
#include "announcer.h"
#include "prompts.h"
#include "safe_save.h"
#include "secure_memory.h"
#include "text_codec.h"
#include "vault_catalogue.h"
#include "widgets.h"

namespace kelmora::ui {
namespace {

// Entry nodes carry their place under this role; category nodes carry none.
constexpr int kPlaceRole = Qt::UserRole;

// Packs a place into a QPoint, with the category index as x and the entry index as y, so it fits
// in a QVariant; Chosen unpacks it the same way.
QVariant PlaceData(const TEntryPlace& place) { return QVariant::fromValue(QPoint(place.first, place.second)); }

// A screen reader says each node with its choice, in words: its check box
// alone it does not say in a tree.
void SayChoiceOf(QTreeWidgetItem* item) {
    const Qt::CheckState state = item->checkState(0);
    // The words go into the accessible description, which the change handler also reads back for
    // its announcement.
    item->setData(0, Qt::AccessibleDescriptionRole,
                  state == Qt::Checked            ? QStringLiteral("gewählt")
                  : state == Qt::PartiallyChecked ? QStringLiteral("teilweise gewählt")
                                                  : QStringLiteral("nicht gewählt"));
}

// A4, as a household's printer takes it, at a resolution the printer's
// driver needs no scaling for.
void SetUpPage(QPagedPaintDevice& device) {
    // Margins are 18 mm left and right and 15 mm top and bottom; the sheet's writer takes the
    // device's width and height as the area inside them.
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(18, 15, 18, 15),
                                     QPageLayout::Millimeter));
}

}  // namespace

TPrintForm::TPrintForm(QWidget* parent) : QDialog(parent) {
    SetUpDialog(this, QStringLiteral("PrintForm"), QStringLiteral("Drucken"));
    resize(520, 560);
    auto* column = new QVBoxLayout(this);
    auto* caption = new QLabel(QStringLiteral("&Was soll auf das Papier? (Leertaste wählt an und ab)"), this);
    column->addWidget(caption);
    ChoiceTree = new QTreeWidget(this);
    ChoiceTree->setObjectName(QStringLiteral("ChoiceTree"));
    ChoiceTree->setHeaderLabel(QStringLiteral("Kategorien und Einträge"));
    ChoiceTree->header()->hide();
    ChoiceTree->setAccessibleName(QStringLiteral("Auswahl zum Drucken"));
    MakeAccessibleSheet(ChoiceTree);
    caption->setBuddy(ChoiceTree);
    column->addWidget(ChoiceTree, 1);
    // Runs for every check box change, including those that auto-tristate passes down from a
    // category to each of its entries and up from an entry to its category.
    connect(ChoiceTree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        UpdateButtons();
        // Writing the description is itself an item change; without the blocker it would re-enter
        // this handler.
        const QSignalBlocker quiet(ChoiceTree);
        SayChoiceOf(item);
        // A category follows its entries.
        if (item->parent() != nullptr) SayChoiceOf(item->parent());
        // A screen reader is told the new choice; the tree itself tells no
        // change of a check box.
        if (ChoiceTree->hasFocus() && item == ChoiceTree->currentItem())
            Announce(ChoiceTree, item->text(0) + QLatin1Char(' ') + item->data(0, Qt::AccessibleDescriptionRole).toString());
    });

    auto* secrets = new QGroupBox(QStringLiteral("Paßwörter, PINs und Codes"), this);
    auto* secretsColumn = new QVBoxLayout(secrets);
    MaskedBtn = new QRadioButton(QStringLiteral("ver&deckt (••••) mit Leerzeile zum Eintragen von Hand"), secrets);
    MaskedBtn->setObjectName(QStringLiteral("MaskedBtn"));
    FullBtn = new QRadioButton(QStringLiteral("voll&ständig drucken"), secrets);
    FullBtn->setObjectName(QStringLiteral("FullBtn"));
    // Masked is the default, and Start resets it each time the form is opened; the cover box keeps
    // its last state.
    MaskedBtn->setChecked(true);
    secretsColumn->addWidget(MaskedBtn);
    secretsColumn->addWidget(FullBtn);
    column->addWidget(secrets);

    CoverBox = new QCheckBox(QStringLiteral("Deck&blatt „Notfallblatt“ beilegen"), this);
    CoverBox->setObjectName(QStringLiteral("CoverBox"));
    CoverBox->setChecked(true);
    // The same sentence serves as the box's accessible description and as the visible note below
    // it.
    const QString cover = QStringLiteral("Es nennt die Tresordatei und das Programm, das sie öffnet, und hat "
                                         "eine Zeile, um von Hand den Ort des Paßworts einzutragen.");
    CoverBox->setAccessibleDescription(cover);
    column->addWidget(CoverBox);
    auto* coverNote = new QLabel(cover, this);
    coverNote->setWordWrap(true);
    coverNote->setIndent(20);
    column->addWidget(coverNote);

    auto* note = new QLabel(QStringLiteral("Das Paßwort des Tresors wird nie gedruckt. Das Drucksystem kann "
                                           "eine Kopie der Seiten in seiner Warteschlange aufbewahren."),
                            this);
    note->setObjectName(QStringLiteral("SpoolNote"));
    note->setWordWrap(true);
    column->addWidget(note);

    auto* buttons = new QHBoxLayout();
    PreviewBtn = AddRowButton(this, buttons, "PreviewBtn", QStringLiteral("&Vorschau..."));
    PrintBtn = AddRowButton(this, buttons, "PrintBtn", QStringLiteral("Dr&ucken..."));
    PdfBtn = AddRowButton(this, buttons, "PdfBtn", QStringLiteral("Als &PDF speichern..."));
    CancelBtn = AddRowButton(this, buttons, "CancelBtn", QStringLiteral("Abbrechen"));
    PrintBtn->setDefault(true);
    column->addLayout(buttons);
    connect(PreviewBtn, &QPushButton::clicked, this, &TPrintForm::Preview);
    connect(PrintBtn, &QPushButton::clicked, this, &TPrintForm::Print);
    connect(PdfBtn, &QPushButton::clicked, this, &TPrintForm::SavePdf);
    // Cancel is never disabled, unlike the three output buttons.
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TPrintForm::Start(const TVaultStore& store, const QString& vaultPath) {
    // Only a pointer is kept: Paint reads values from the store at drawing time, so the store has
    // to outlive the form's use of it.
    store_ = &store;
    vaultPath_ = vaultPath;
    // Filling the tree would otherwise fire the change handler once per node and announce each
    // one.
    const QSignalBlocker quiet(ChoiceTree);
    ChoiceTree->clear();
    QTreeWidgetItem* category = nullptr;
    int lastCategory = -1;
    // A new category node starts whenever an entry's category differs from the previous entry's,
    // so entries of one category are expected to come consecutively.
    for (const TEntryPlace& place : PrintableEntries(store)) {
        if (place.first != lastCategory) {
            lastCategory = place.first;
            category = new QTreeWidgetItem(ChoiceTree, {FromWindows1252(CategoryName(place.first))});
            // Only category nodes are auto-tristate: checking one checks all its entries, and a
            // mix of entries shows it partly checked.
            category->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                               Qt::ItemIsAutoTristate);
            category->setExpanded(true);
        }
        auto* entry = new QTreeWidgetItem(category, {FromWindows1252(CategoryRecord(place.first).EntryNames[place.second])});
        entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        entry->setData(0, kPlaceRole, PlaceData(place));
        // Every entry starts chosen; with signals blocked, the descriptions of the entry and its
        // category are set by hand right after.
        entry->setCheckState(0, Qt::Checked);
        SayChoiceOf(entry);
        SayChoiceOf(category);
    }
    if (ChoiceTree->topLevelItemCount() > 0) ChoiceTree->setCurrentItem(ChoiceTree->topLevelItem(0));
    MaskedBtn->setChecked(true);
    // Called directly because the blocked tree sent no change signal.
    UpdateButtons();
    ChoiceTree->setFocus();
}

std::vector<TEntryPlace> TPrintForm::Chosen() const {
    std::vector<TEntryPlace> chosen;
    // Only entry nodes count; a category's own state is derived from them and is not read. The
    // order is the tree's, which is the order PrintableEntries gave; an empty tree gives an empty
    // list.
    for (int c = 0; c < ChoiceTree->topLevelItemCount(); ++c) {
        const QTreeWidgetItem* category = ChoiceTree->topLevelItem(c);
        for (int e = 0; e < category->childCount(); ++e)
            if (category->child(e)->checkState(0) == Qt::Checked) {
                const QPoint place = category->child(e)->data(0, kPlaceRole).toPoint();
                chosen.emplace_back(place.x(), place.y());
            }
    }
    return chosen;
}

TSheetOptions TPrintForm::Options() const {
    TSheetOptions options;
    options.fullSecrets = FullBtn->isChecked();
    options.coverSheet = CoverBox->isChecked();
    // The date is left at its default, the current day.
    options.vaultPath = vaultPath_;
    return options;
}

void TPrintForm::UpdateButtons() {
    // Rebuilds the whole list on each change; only its emptiness is used.
    const bool any = !Chosen().empty();
    for (QPushButton* button : {PreviewBtn, PrintBtn, PdfBtn}) button->setEnabled(any);
}

int TPrintForm::Paint(QPagedPaintDevice& device) const {
    if (store_ == nullptr) return 0;
    // PrintPlan turns the chosen places into the plan the sheet is drawn from; the result is the
    // page count.
    return PaintEmergencySheet(device, *store_, PrintPlan(*store_, Chosen()), Options());
}

void TPrintForm::ViewOnly(QPrintPreviewDialog& preview) {
    // Printed from this dialog only: the preview's own print command
    // writes a PDF of its own where no printer is set up.
    const QString print = QCoreApplication::translate("QPrintPreviewDialog", "Print");
    // Every action whose text matches is hidden, whichever toolbar or menu holds it.
    for (QAction* action : preview.findChildren<QAction*>())
        if (action->text() == print) action->setVisible(false);
}

void TPrintForm::Preview() {
    // Printer and preview live on the stack and are gone once the preview closes.
    QPrinter printer(QPrinter::HighResolution);
    SetUpPage(printer);
    QPrintPreviewDialog preview(&printer, this);
    preview.setObjectName(QStringLiteral("PrintPreview"));
    preview.setWindowTitle(QStringLiteral("Vorschau: Notfallblatt"));
    preview.resize(760, 820);
    ViewOnly(preview);
    // The preview asks for its pages through this signal each time it renders them; the page count
    // is not needed here.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { Paint(*p); });
    Prompts::ExecModal(preview);
}

void TPrintForm::Print() {
    QPrinter printer(QPrinter::HighResolution);
    SetUpPage(printer);
    printer.setDocName(QStringLiteral("Notfallblatt"));
    QPrintDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    // A file is written only through "Als PDF speichern", behind its warning.
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    // Cancelling the system dialog leaves this form open with its choice.
    if (Prompts::ExecModal(dialog) != QDialog::Accepted) return;
    // A printer left in a non-native format would not reach paper, so the job stops here with an
    // error.
    if (printer.outputFormat() != QPrinter::NativeFormat) {
        Prompts::Error(this, QStringLiteral("Es ist kein Drucker eingerichtet."));
        return;
    }
    // Success closes the form; a failure leaves it open for another try.
    if (Paint(printer) == 0) Prompts::Error(this, QStringLiteral("Konnte nicht drucken."));
    else
        accept();
}

QByteArray TPrintForm::PdfBytes() const {
    QByteArray bytes;
    // Room for the pages at once: every growth would leave a copy behind.
    bytes.reserve(4 << 20);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The writer lives in its own block, so it is finished and gone before the bytes are
        // returned.
        QPdfWriter writer(&buffer);
        SetUpPage(writer);
        // 300 dots per inch; the page size and margins still come from SetUpPage.
        writer.setResolution(300);
        writer.setTitle(QStringLiteral("Notfallblatt"));
        writer.setCreator(QStringLiteral("Kelmora"));
        // A failed paint returns an empty array, which SavePdf takes as failure.
        if (Paint(writer) == 0)
            bytes.clear();
    }
    return bytes;
}

QFileDialog& TPrintForm::PdfDialog() {
    // Made once on first use, parented to the form so Qt deletes it along with the form, and
    // reused for each later save.
    if (pdfDialog_ == nullptr) {
        pdfDialog_ = new QFileDialog(this, QStringLiteral("Notfallblatt als PDF speichern"));
        pdfDialog_->setObjectName(QStringLiteral("PdfDialog"));
        pdfDialog_->setOption(QFileDialog::DontUseNativeDialog, true);
        pdfDialog_->setAcceptMode(QFileDialog::AcceptSave);
        pdfDialog_->setFileMode(QFileDialog::AnyFile);
        pdfDialog_->setNameFilter(QStringLiteral("PDF-Dokument (*.pdf)"));
        pdfDialog_->setDefaultSuffix(QStringLiteral("pdf"));
        pdfDialog_->resize(720, 460);
    }
    // Runs on every request, also when the dialog is reused.
    ForgetChosenFile(*pdfDialog_);
    return *pdfDialog_;
}

void TPrintForm::SavePdf() {
    // No is the default answer, so Enter alone saves nothing.
    if (Prompts::Message(this, QMessageBox::Warning, QStringLiteral("Als PDF speichern"),
                         QStringLiteral("Eine PDF-Datei ist nicht verschlüsselt: Wer sie findet, kann alles "
                                        "darin lesen, bei vollständig gedruckten Geheimnissen auch diese. "
                                        "Trotzdem als PDF speichern?"),
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    const QString path = Prompts::ExecFileDialog(PdfDialog());
    // An empty path means the dialog was cancelled.
    if (path.isEmpty()) return;
    QByteArray bytes = PdfBytes();
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    // Nothing is written when the pages came back empty. QFile::encodeName gives the path in the
    // file system's own encoding.
    const bool saved = !bytes.isEmpty() &&
                       SaveFileAtomically(QFile::encodeName(path).toStdString(),
                                          std::span<const uint8_t>(data, static_cast<std::size_t>(bytes.size())));
    // The pages were made in memory; that copy goes wiped.
    SecureWipe(bytes.data(), static_cast<std::size_t>(bytes.size()));
    // The wipe has already run by this check, so the bytes are cleared on failure as well as on
    // success.
    if (!saved) {
        Prompts::Error(this, QStringLiteral("Konnte Datei nicht erstellen."));
        return;
    }
    accept();
}

}  // namespace kelmora::ui
