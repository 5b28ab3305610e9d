/*
 * Runs the main window: a menu, a toolbar, a tree of categories and entries beside a grid of the
 * current entry's fields, and a footer with a link button and two image buttons. A TVaultSession
 * holds the store, path, type and password. TVaultEditor moves values between the store and the
 * grid, and TVaultLock and TVaultSync handle locking, saving and merging, while the window routes
 * each command between them. Most commands first call ReadInGridData, so text typed into the grid
 * reaches the store, and return early while vaultHidden_ is set. HideVault and ShowVault empty and
 * rebuild the tree and grid around a lock, keeping the tree's state through RememberTreeView and
 * RestoreTreeView.
 */
#include "MainUnit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenuBar>
#include <QSignalBlocker>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "AboutBoxUnit.h"
#include "accessibility.h"
#include "accessible_views.h"
#include "busy.h"
#include "clipboard_copy.h"
#include "CodeInUnit.h"
#include "DecodePassFUnit.h"
#include "dialogs.h"
#include "earlier_values.h"
#include "encrypted_vault.h"
#include "field_kinds.h"
#include "generator_dialog.h"
#include "home_page.h"
#include "image_button.h"
#include "pictures.h"
#include "prompts.h"
#include "report_dialog.h"
#include "save_type.h"
#include "secret_field.h"
#include "print_dialog.h"
#include "search_dialog.h"
#include "string_grid.h"
#include "text_codec.h"
#include "vault_file.h"
#include "vault_lock.h"
#include "vault_sync.h"
#include "widgets.h"

// Global pointer to the main window, null until someone assigns it.
kelmora::ui::TMainForm* MainForm = nullptr;

namespace kelmora::ui {
namespace {

// Open tells the two types apart by their first bytes and lists both.
const QString kOpenFilter = QStringLiteral("Kelmora Datei (*.kel *.kelx)");

// Size of the pictures of the two image buttons in the footer.
constexpr QSize kPictureSize(101, 30);

// The flag and the look change together: the flag is true only between a press and the following
// release or click.
void Press(TImageButton* button, bool& flag) {
    button->ShowPressed();
    flag = true;
}

void Release(TImageButton* button, bool& flag) {
    button->ShowNormal();
    flag = false;
}

// Pressed while the pointer is over the button, normal once it leaves.
void TrackPointer(TImageButton* button, bool flag, int x, int y) {
    // Moves made while no press is active change nothing.
    if (!flag) return;
    // Coordinates are relative to the button, and the right and bottom edges count as outside:
    // with a width of 101, x = 100 is inside and x = 101 is outside.
    const bool outside = x < 0 || x >= button->width() || y < 0 || y >= button->height();
    if (outside)
        button->ShowNormal();
    else
        button->ShowPressed();
}

// Selects the type in the save dialog's box, with the extension that a name
// typed without one gets.
void SelectSaveType(QFileDialog& dialog, TVaultType type) {
    // Both the filter and the default suffix follow the type, so a name typed without an extension
    // gets the one that matches the chosen filter.
    dialog.selectNameFilter(FilterOf(type));
    dialog.setDefaultSuffix(ExtensionOf(type));
}

QFileDialog* MakeFileDialog(QWidget* parent, const QString& name, const QString& title,
                            QFileDialog::AcceptMode mode) {
    auto* dialog = new QFileDialog(parent, title);
    dialog->setObjectName(name);
    // Qt's own dialog rather than the platform's, so its child widgets, such as the file list
    // adjusted below, exist and can be found by name.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setAcceptMode(mode);
    // Opening needs a file that exists; saving accepts a new name.
    dialog->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                        : QFileDialog::AnyFile);
    if (mode == QFileDialog::AcceptOpen) {
        dialog->setNameFilter(kOpenFilter);
        dialog->setDefaultSuffix(QStringLiteral("kel"));
    } else {
        dialog->setNameFilters({kScrambledFilter, kEncryptedFilter});
        // A name without an extension gets the one of the chosen type, before
        // the dialog asks whether to replace a file of that name.
        QObject::connect(dialog, &QFileDialog::filterSelected, dialog,
                         [dialog](const QString& filter) {
                             dialog->setDefaultSuffix(ExtensionOf(TypeOfFilter(filter)));
                         });
        // A new save dialog starts on the encrypted type; ProposeSaveTarget selects the session's
        // own type again before each save.
        SelectSaveType(*dialog, TVaultType::Encrypted);
    }
    dialog->setSizeGripEnabled(true);
    // Wide enough that every column of the file list shows its whole text
    // ("Änderungsdatum", sizes such as "976,6 KiB", "unbekannt"); the name
    // column takes what is left.
    if (auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = list->header();
        header->setStretchLastSection(false);
        // Column 0 (the name) takes the spare width; each later column is sized to its contents.
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    dialog->resize(720, 460);
    // Saving asks before replacing an existing file (Qt's default, kept on).
    dialog->setOption(QFileDialog::DontConfirmOverwrite, false);
    return dialog;
}

}  // namespace

TMainForm::TMainForm(QWidget* parent)
    : QMainWindow(parent), session_(std::make_unique<TVaultSession>()) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Brenvik Kelmora 1.0"));
    setFont(DialogFont());
    BuildMenu();
    BuildToolBar();
    BuildCentre();
    BuildBottomPanel();
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(19);
    StatusBar1->setAccessibleName(QStringLiteral("Statusleiste"));
    // The window is resized at its frame; the grip would be a control
    // without a name or a fitting role for a screen reader.
    StatusBar1->setSizeGripEnabled(false);
    setStatusBar(StatusBar1);

    SetOuterSize(this, QSize(579, 430), true);

    // Made after BuildCentre, because it needs StringGrid1; lock_ below needs Sperren1, which
    // BuildMenu made.
    editor_ = std::make_unique<TVaultEditor>(session_->Store(), *StringGrid1);
    connect(StringGrid1, &TStringGrid::Resized, this, &TMainForm::FormResize);
    clipboard_ = new TClipboardCopy(this);
    connect(StringGrid1, &TStringGrid::CopyValueRequested, this, &TMainForm::CopyValue);
    connect(StringGrid1, &TStringGrid::CopyTextRequested, clipboard_, &TClipboardCopy::Copy);
    connect(StringGrid1, &TStringGrid::GeneratePasswordRequested, this,
            &TMainForm::Passworterzeugen1Click);
    connect(StringGrid1, &TStringGrid::EarlierValuesRequested, this, &TMainForm::FruehereWerte1Click);
    lock_ = new TVaultLock(this, *this, *session_, Sperren1);
    // The lambda reads vaultHidden_ each time it is called, so sync_ always sees the current state
    // rather than a copy taken here.
    sync_ = new TVaultSync(this, *session_, [this] { return vaultHidden_; });
    // Connected before FormCreate, so FormCreate's setCurrentItem already runs TreeView1Change.
    connect(TreeView1, &QTreeWidget::currentItemChanged, this, &TMainForm::TreeView1Change);
    // Last, because it uses editor_, the tree and the grid, all made above.
    FormCreate();
}

TMainForm::~TMainForm() = default;

void TMainForm::BuildMenu() {
    menuBar()->setObjectName(QStringLiteral("MainMenu1"));
    menuBar()->setAccessibleName(QStringLiteral("Menüleiste"));
    // The title is what a screen reader calls the open menu.
    const auto menu = [this](const char* name, const QString& caption, const QString& title) {
        QMenu* m = menuBar()->addMenu(caption);
        m->setObjectName(QString::fromLatin1(name));
        m->setWindowTitle(title);
        return m;
    };
    // An empty key sequence, the default, leaves the action without a shortcut.
    const auto item = [this](QMenu* m, const char* name, const QString& text,
                             void (TMainForm::*handler)(), QKeySequence keys = {}) {
        QAction* action = m->addAction(text, this, handler);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(keys);
        return action;
    };
    Datei1 = menu("Datei1", QStringLiteral("&Datei"), QStringLiteral("Datei"));
    Neu1 = item(Datei1, "Neu1", QStringLiteral("&Neu"), &TMainForm::Neu1Click,
                QKeySequence(Qt::CTRL | Qt::Key_N));
    ffnen1 = item(Datei1, "ffnen1", QStringLiteral("&Öffnen..."), &TMainForm::ffnen1Click,
                  QKeySequence(Qt::CTRL | Qt::Key_O));
    Speichernunter1 = item(Datei1, "Speichernunter1", QStringLiteral("&Speichern unter..."),
                           &TMainForm::Speichernunter1Click, QKeySequence(Qt::CTRL | Qt::Key_S));
    Drucken1 = item(Datei1, "Drucken1", QStringLiteral("&Drucken..."), &TMainForm::Drucken1Click,
                    QKeySequence(Qt::CTRL | Qt::Key_P));
    // The separator gets an object name like the other items, so it can be found by name.
    N1 = Datei1->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    Beenden1 = item(Datei1, "Beenden1", QStringLiteral("&Beenden"), &TMainForm::Beenden1Click);
    Extras1 = menu("Extras1", QStringLiteral("&Extras"), QStringLiteral("Extras"));
    Suchen1 = item(Extras1, "Suchen1", QStringLiteral("&Suchen..."), &TMainForm::Suchen1Click,
                   QKeySequence(Qt::CTRL | Qt::Key_F));
    Passworterzeugen1 = item(Extras1, "Passworterzeugen1", QStringLiteral("&Paßwort erzeugen..."),
                             &TMainForm::Passworterzeugen1Click);
    Sperren1 = item(Extras1, "Sperren1", QStringLiteral("Sp&erren"), &TMainForm::Sperren1Click,
                    QKeySequence(Qt::CTRL | Qt::Key_L));
    Zusammenfuehren1 = item(Extras1, "Zusammenfuehren1", QStringLiteral("&Zusammenführen..."),
                            &TMainForm::Zusammenfuehren1Click);
    Bericht1 = item(Extras1, "Bericht1", QStringLiteral("Paßwort-&Bericht..."), &TMainForm::Bericht1Click);
    FruehereWerte1 = item(Extras1, "FruehereWerte1", QStringLiteral("&Frühere Werte..."),
                          &TMainForm::FruehereWerte1Click, QKeySequence(Qt::CTRL | Qt::Key_H));
    VerlaufLoeschen1 = item(Extras1, "VerlaufLoeschen1", QStringLiteral("&Verlauf des Tresors löschen..."),
                            &TMainForm::VerlaufLoeschen1Click);
    Extras1->setToolTipsVisible(true);
    Hilfe1 = menu("Hilfe1", QStringLiteral("Hilfe"), QStringLiteral("Hilfe"));
    berdasProgramm1 = item(Hilfe1, "berdasProgramm1", QStringLiteral("&Über das Programm..."),
                           &TMainForm::berdasProgramm1Click);
}

void TMainForm::BuildToolBar() {
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setAccessibleName(QStringLiteral("Werkzeugleiste"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setFixedHeight(25);
    ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(Qt::TopToolBarArea, ToolBar1);
    // Each row holds a pointer to its member, so the loop below can store every new button in its
    // field.
    struct Button {
        QToolButton** slot;
        const char* name;
        const char* picture;
        QString hint;
        void (TMainForm::*handler)();
    } buttons[] = {
        {&ToolButton1, "ToolButton1", "new", QStringLiteral("Neues Projekt"), &TMainForm::Neu1Click},
        {&ToolButton2, "ToolButton2", "open", QStringLiteral("Datei öffnen"),
         &TMainForm::ffnen1Click},
        {&ToolButton3, "ToolButton3", "save", QStringLiteral("Datei speichern unter"),
         &TMainForm::Speichernunter1Click},
    };
    for (const Button& b : buttons) {
        auto* button = new QToolButton(ToolBar1);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setIcon(PictureIcon(QString::fromLatin1(b.picture)));
        button->setToolTip(b.hint);
        button->setAccessibleName(b.hint);
        button->setAutoRaise(true);
        // A click here must not pull the focus (and with it a cell edit in
        // progress) away from the grid: the command takes the edit along.
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, b.handler);
        ToolBar1->addWidget(button);
        *b.slot = button;
    }
    // The toolbar's overflow button (shown only when the window is too
    // narrow) is checkable, so a screen reader would announce an unnamed
    // check box.
    if (auto* more = ToolBar1->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"))) {
        more->setAccessibleName(QStringLiteral("Weitere Werkzeuge"));
        more->setToolTip(QStringLiteral("Weitere Werkzeuge"));
    }
}

void TMainForm::BuildCentre() {
    auto* centre = new QWidget(this);
    centre->setObjectName(QStringLiteral("Centre"));
    MarkAsGroup(centre, u"Tresor");
    auto* column = new QVBoxLayout(centre);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Kept so that HideVault can place the lock panel in the same row, beside the hidden tree and
    // grid.
    centreRow_ = row;

    TreeView1 = new QTreeWidget(centre);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    MakeAccessibleSheet(TreeView1);
    // The header is hidden and has no caption: the column's width comes
    // from the entries alone, and the caption needs no measuring (in bold,
    // which would load a bold face for that alone).
    TreeView1->headerItem()->setSizeHint(0, QSize(0, 0));
    // Hidden; a screen reader that meets it anyway hears this.
    TreeView1->headerItem()->setText(0, QStringLiteral("Kategorien und Einträge"));
    TreeView1->setAccessibleName(QStringLiteral("Kategorien und Einträge"));
    // A fixed 225 pixels: when the window is resized, only the grid changes width.
    TreeView1->setFixedWidth(225);
    TreeView1->setIndentation(19);
    TreeView1->setRootIsDecorated(true);
    TreeView1->setItemsExpandable(true);
    TreeView1->setHeaderHidden(true);
    TreeView1->setColumnCount(1);
    // Names cannot be edited in the tree; entries are selected, not renamed, here.
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
    TreeView1->header()->setStretchLastSection(false);
    TreeView1->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // The selection is highlighted only while the tree has the focus.
    QPalette treePalette = TreeView1->palette();
    // The inactive highlight takes the active base and text colours, so an unfocused selection
    // looks like any other row.
    treePalette.setColor(QPalette::Inactive, QPalette::Highlight,
                         treePalette.color(QPalette::Active, QPalette::Base));
    treePalette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                         treePalette.color(QPalette::Active, QPalette::Text));
    TreeView1->setPalette(treePalette);
    row->addWidget(TreeView1);

    StringGrid1 = new TStringGrid(centre);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    MakeAccessibleSheet(StringGrid1);
    StringGrid1->setAccessibleName(QStringLiteral("Felder des Eintrags"));
    // A stretch of 1 gives the grid all the width beyond the tree's fixed 225 pixels.
    row->addWidget(StringGrid1, 1);
    column->addLayout(row, 1);

    Panel7 = new QWidget(centre);
    Panel7->setObjectName(QStringLiteral("Panel7"));
    MarkAsGroup(Panel7, u"Fußleiste");
    // A fixed 41 pixels, matching Panel8's height, so the footer never grows or shrinks with the
    // window.
    Panel7->setFixedHeight(41);
    column->addWidget(Panel7);
    setCentralWidget(centre);
    setTabOrder(TreeView1, StringGrid1);
}

void TMainForm::BuildBottomPanel() {
    auto* layout = new QHBoxLayout(Panel7);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The link button stands 5 pixels in from the panel's left and top edges.
    auto* wwwPlace = new QVBoxLayout();
    wwwPlace->setContentsMargins(5, 5, 0, 0);

    wwwBtn = new QToolButton(Panel7);
    wwwBtn->setObjectName(QStringLiteral("wwwBtn"));
    wwwBtn->setAutoRaise(true);
    wwwBtn->setFixedSize(137, 33);
    wwwBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    wwwBtn->setIcon(PictureIcon(QStringLiteral("wwwlogo")));
    wwwBtn->setIconSize(QSize(16, 16));
    wwwBtn->setText(HomePageCaption());
    wwwBtn->setToolTip(QStringLiteral("Auf zur Brenvik Homepage..."));
    wwwBtn->setAccessibleName(QStringLiteral("Brenvik Homepage öffnen"));
    wwwBtn->setCursor(Qt::PointingHandCursor);
    connect(wwwBtn, &QToolButton::clicked, this, &TMainForm::wwwBtnClick);
    wwwPlace->addWidget(wwwBtn, 0, Qt::AlignTop | Qt::AlignLeft);
    wwwPlace->addStretch(1);
    layout->addLayout(wwwPlace);
    // The stretch pushes Panel8 to the right edge and keeps the link button on the left.
    layout->addStretch(1);

    Panel8 = new QWidget(Panel7);
    Panel8->setObjectName(QStringLiteral("Panel8"));
    MarkAsGroup(Panel8, u"Programmknöpfe");
    // 214 by 41 holds both image buttons: the first spans x 1 to 102, the second x 105 to 206,
    // each 101 wide.
    Panel8->setFixedSize(214, 41);
    layout->addWidget(Panel8);

    ueberbtn = MakeImageButton(QStringLiteral("ueberbtn"), QStringLiteral("ueberBtn2"),
                               QPoint(1, 4), QStringLiteral("Informationen über das Programm"),
                               QStringLiteral("Informationen über das Programm"),
                               &TMainForm::ueberbtnMouseDown, &TMainForm::ueberbtnMouseMove,
                               &TMainForm::ueberbtnMouseUp, &TMainForm::ueberbtnClick);
    EndeBtn = MakeImageButton(QStringLiteral("EndeBtn"), QStringLiteral("EndeBtnDown"),
                              QPoint(105, 4), QStringLiteral("Hiermit verlassen Sie das Programm"),
                              QStringLiteral("Programm beenden"), &TMainForm::EndeBtnMouseDown,
                              &TMainForm::EndeBtnMouseMove, &TMainForm::EndeBtnMouseUp,
                              &TMainForm::EndeBtnClick);
}

TImageButton* TMainForm::MakeImageButton(const QString& name, const QString& pressedPicture,
                                         QPoint at, const QString& hint,
                                         const QString& accessibleName, MouseHandler down,
                                         MouseHandler move, MouseHandler up,
                                         void (TMainForm::*click)()) {
    // The member-function pointers are wrapped in lambdas that capture this, so the button calls
    // back into the window for press, move, release and click, in that order in the list.
    auto* button = new TImageButton(
        Panel8, name, pressedPicture, kPictureSize,
        {[this, down](int x, int y) { (this->*down)(x, y); },
         [this, move](int x, int y) { (this->*move)(x, y); },
         [this, up](int x, int y) { (this->*up)(x, y); }, [this, click] { (this->*click)(); }});
    button->setObjectName(name);
    button->move(at);
    button->setToolTip(hint);
    button->setAccessibleName(accessibleName);
    button->setAccessibleDescription(hint);
    return button;
}

QFileDialog& TMainForm::OpenDialog1() {
    // Made on first use and kept, parented to the window, so later calls get the same dialog with
    // its last directory and filter.
    if (openDialog_ == nullptr)
        openDialog_ = MakeFileDialog(this, QStringLiteral("OpenDialog1"),
                                     QStringLiteral("Datensatz öffnen"), QFileDialog::AcceptOpen);
    return *openDialog_;
}

QFileDialog& TMainForm::SaveDialog1() {
    // Made lazily like OpenDialog1; the filterSelected connection in MakeFileDialog is therefore
    // made only once.
    if (saveDialog_ == nullptr)
        saveDialog_ = MakeFileDialog(this, QStringLiteral("SaveDialog1"),
                                     QStringLiteral("Datensatz speichern unter"),
                                     QFileDialog::AcceptSave);
    return *saveDialog_;
}

int32_t TMainForm::CurrentCategory() const { return editor_->CurrentCategory(); }
int32_t TMainForm::CurrentEntry() const { return editor_->CurrentEntry(); }

void TMainForm::RenderGridNew() { editor_->RenderGridNew(); }
void TMainForm::FillInGridData() { editor_->FillInGridData(); }
// Skipped while hidden: HideVault has already read the grid and then emptied it, so there is
// nothing left to read.
void TMainForm::ReadInGridData() {
    if (!vaultHidden_) editor_->ReadInGridData();
}

void TMainForm::FormCreate() {
    // The selection is set before the grid is rendered, so the grid is laid out for category 0,
    // entry 0.
    editor_->SetSelection(0, 0);
    RenderGridNew();
    BuildTree();
    // Requires at least one category with at least one entry in the store.
    QTreeWidgetItem* first = TreeView1->topLevelItem(0)->child(0);
    first->parent()->setExpanded(true);
    // The signal blocker in BuildTree has ended by now, so this runs TreeView1Change.
    TreeView1->setCurrentItem(first);
    TreeView1->setFocus();
}

// Adds to the tree without clearing it; it is reached from FormCreate with a new tree and from
// ShowVault after HideVault's clear.
void TMainForm::BuildTree() {
    // Without signals: a new tree shows no selection change.
    const QSignalBlocker quiet(TreeView1);
    // The level, said after each node's name: the desktop bridge passes on
    // no tree relation a screen reader could count it from.
    const QString categoryLevel = QStringLiteral("Ebene 1");
    const QString entryLevel = QStringLiteral("Ebene 2");
    // Made whole, then put into the tree at once: one change for a screen
    // reader to take in (when unlocking), not one per node.
    QList<QTreeWidgetItem*> categories;
    for (int32_t c = 0; c < CategoryCount(); ++c) {
        auto* category = new QTreeWidgetItem(QStringList{FromWindows1252(CategoryName(c))});
        category->setData(0, Qt::AccessibleDescriptionRole, categoryLevel);
        const TCategoryRecord& rec = CategoryRecord(c);
        // Entries are read up to EntryCount, one child node per entry name, in store order.
        for (int32_t e = 0; e < rec.EntryCount; ++e)
            (new QTreeWidgetItem(category, {FromWindows1252(rec.EntryNames[e])}))
                ->setData(0, Qt::AccessibleDescriptionRole, entryLevel);
        categories.append(category);
    }
    // A single call adds every category node, each with its entries already attached.
    TreeView1->addTopLevelItems(categories);
}

void TMainForm::FormResize() {
    // Only the columns are refitted: text typed since the last commit stays.
    editor_->RefitColumns();
}

void TMainForm::TreeView1Change() {
    const QTreeWidgetItem* node = TreeView1->currentItem();
    if (node == nullptr) return;
    // Selection goes by caption, converted back to Windows-1252 bytes; a character that has no
    // mapping cannot round-trip, and equal captions within a category cannot be told apart (see
    // ShowField).
    const std::string caption = ToWindows1252Lossy(node->text(0));
    // A category node has no parent: the category is selected by its caption alone.
    if (node->parent() == nullptr) {
        editor_->SelectEntryByCaptions(nullptr, caption);
        return;
    }
    const std::string parent = ToWindows1252Lossy(node->parent()->text(0));
    editor_->SelectEntryByCaptions(&parent, caption);
}

bool TMainForm::FormCloseQuery() {
    // True only when Ok is the answer; any other answer keeps the window open.
    return Prompts::Message(this, QMessageBox::Information, QStringLiteral("Programm beenden"),
                            QStringLiteral("Hiermit beenden Sie das Programm."),
                            QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // Asked to close by a key or a click, whose input lets even a Wayland
    // compositor take the empty text; the program may be gone before a
    // later moment.
    clipboard_->ForgetIfStillOurs();
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

// Goes through closeEvent, so Exit asks the same question as closing the window.
void TMainForm::Beenden1Click() { close(); }

void TMainForm::wwwBtnClick() { Prompts::OpenUrl(HomePageUrl()); }

void TMainForm::CopyValue() {
    const int row = StringGrid1->CurrentValueRow();
    // Value rows start at 1 and the value is in column 1; with no current value row (below 1)
    // nothing is copied.
    if (row >= 1) clipboard_->Copy(StringGrid1->CellText(1, row));
}

void TMainForm::berdasProgramm1Click() {
    // Called before each use of the global dialogs, here AboutBox.
    EnsureDialogs();
    Prompts::ExecModal(*AboutBox);
}

void TMainForm::Neu1Click() {
    if (Prompts::Message(this, QMessageBox::Information, QStringLiteral("Neues Projekt"),
                         QStringLiteral("Hiermit fangen Sie ein neues Projekt an. Nicht "
                                        "gespeicherte Daten gehen verloren."),
                         QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    // Runs only after Ok: the store is cleared and the session forgets its merged copies.
    editor_->ClearStore();
    session_->ForgetMergedCopies();
}

void TMainForm::ffnen1Click() {
    // Clears the selection left from the last use of the shared dialog before it is shown again.
    ForgetChosenFile(OpenDialog1());
    const QString file = Prompts::ExecFileDialog(OpenDialog1());
    // An empty result means the dialog was cancelled; nothing changes.
    if (file.isEmpty()) return;
    OpenVaultFile(file);
}

void TMainForm::OpenFromCommandLine(const QString& file) {
    // Asking for the password of a file that is not there would be pointless.
    if (!QFileInfo(file).isFile()) {
        Prompts::CannotOpenFile(this);
        return;
    }
    OpenVaultFile(file);
}

void TMainForm::OpenVaultFile(const QString& file) {
    EnsureDialogs();
    // Wiped before showing, so no text from an earlier use is offered.
    WipePassword(DecodePassForm->CodeEdit);
    const int answer = Prompts::ExecModal(*DecodePassForm);
    // Taken before the answer is checked and wiped right after, so the edit is emptied whether the
    // dialog was accepted or not.
    TSecret typed = TakePassword(DecodePassForm->CodeEdit);
    WipePassword(DecodePassForm->CodeEdit);
    if (answer != QDialog::Accepted) return;

    // The reader changes the store only once the whole file has passed.
    TReadResult read = TReadResult::CannotOpen;
    const std::string path = PathBytes(file);
    RunBusy([&] { read = session_->Open(path, typed.View()); });
    // Every outcome except Loaded shows its message and returns before the grid is touched.
    switch (read) {
        case TReadResult::CannotOpen:
            Prompts::CannotOpenFile(this);
            return;
        case TReadResult::NotAVaultFile:
            Prompts::Error(this, QStringLiteral("Die Datei ist kein Quarzel Datensatz."));
            return;
        case TReadResult::WrongPassword:
            Prompts::WrongPassword(this);
            return;
        case TReadResult::Damaged:
            Prompts::Error(this, QStringLiteral("Die Datei ist beschädigt und kann nicht gelesen werden."));
            return;
        case TReadResult::Changing:
            Prompts::FileBeingWritten(this);
            return;
        case TReadResult::Loaded:
            break;
    }
    FillInGridData();
    lock_->UpdateCommand();
    // OfferConflictCopies returning true means the store changed, so the grid is filled again.
    if (sync_->OfferConflictCopies()) FillInGridData();
}

// Steps in order: read the grid, ask for the current password if there is one, check it, choose a
// file and type, ask for the new password twice, save, then refresh the grid.
void TMainForm::Speichernunter1Click() {
    EnsureDialogs();
    ReadInGridData();
    // Stays empty unless the current-password dialog was accepted, and is passed to
    // PasswordMatches as it is.
    TSecret answer;
    if (session_->HasPassword()) {
        WipePassword(DecodePassForm->CodeEdit);
        const int result = Prompts::ExecModal(*DecodePassForm);
        if (result == QDialog::Accepted) answer = TakePassword(DecodePassForm->CodeEdit);
        WipePassword(DecodePassForm->CodeEdit);
        // A lock closed the dialog: the save stops without a word.
        if (vaultHidden_) return;
    }
    // Reached whether the current-password prompt was accepted, cancelled or never shown.
    if (!session_->PasswordMatches(answer.View())) {
        Prompts::WrongPassword(this);
        return;
    }

    ProposeSaveTarget();
    const QString chosen = Prompts::ExecFileDialog(SaveDialog1());
    if (chosen.isEmpty()) return;
    // The type comes from the selected filter, not from the extension of the chosen name.
    const TSaveTarget target =
        SaveTargetFor(chosen, TypeOfFilter(SaveDialog1().selectedNameFilter()));

    WipePassword(CodeInForm->CodeEdit1);
    WipePassword(CodeInForm->CodeEdit2);
    const int result = Prompts::ExecModal(*CodeInForm);
    TSecret first = TakePassword(CodeInForm->CodeEdit1);
    const TSecret second = TakePassword(CodeInForm->CodeEdit2);
    WipePassword(CodeInForm->CodeEdit1);
    WipePassword(CodeInForm->CodeEdit2);
    if (result != QDialog::Accepted) return;
    // Checked again here: an Accepted result does not prove that BitBtn1Click ran, since a
    // scripted answer such as the test fixture's returns Accepted directly.
    if (!(first == second) || first.Empty()) {
        Prompts::Error(this, QStringLiteral("Paßwörter verschieden"),
                       QStringLiteral("Die Paßwörter müssen übereinstimmen."));
        return;
    }

    RenderGridNew();
    // Onto the vault's own file, what another machine saved there since
    // is merged in first, up to the moment the new file takes its place.
    switch (sync_->Save(target.path, target.type, first.View())) {
        case TSessionResult::Done: break;
        case TSessionResult::CannotCreate:
            Prompts::Error(this, QStringLiteral("Konnte Datei nicht erstellen."));
            return;
        // Every other result ends the command with no further message here.
        default: return;  // said, or cancelled
    }
    // The grid shows what was merged in.
    FillInGridData();
    lock_->UpdateCommand();
    if (sync_->OfferConflictCopies()) FillInGridData();
}

void TMainForm::StartWatchingDesktop() { lock_->WatchDesktop(); }

TVaultLock& TMainForm::Lock() { return *lock_; }

void TMainForm::Sperren1Click() { lock_->Lock(); }

TReportForm& TMainForm::ReportForm() {
    if (reportForm_ == nullptr) reportForm_ = new TReportForm(this);
    return *reportForm_;
}

void TMainForm::Bericht1Click() {
    if (vaultHidden_) return;
    // What is typed in the grid is judged too.
    ReadInGridData();
    TReportForm& form = ReportForm();
    form.Start(session_->Store(), session_->Password());
    if (Prompts::ExecModal(form) != QDialog::Accepted) return;
    // Value places count fields from 0, while grid value rows start at 1, hence field + 1: field 0
    // is row 1.
    if (const auto n = form.Chosen()) {
        const TValuePlace place = PlaceOfIndex(*n);
        ShowField(place.category, place.entry, place.field + 1);
    }
}

void TMainForm::Zusammenfuehren1Click() {
    if (vaultHidden_) return;
    // What is typed in the grid takes part.
    ReadInGridData();
    QFileDialog& dialog = OpenDialog1();
    ForgetChosenFile(dialog);
    // The shared open dialog gets a merge title for this use only and its own title back right
    // after.
    dialog.setWindowTitle(QStringLiteral("Tresor zum Zusammenführen wählen"));
    const QString file = Prompts::ExecFileDialog(dialog);
    dialog.setWindowTitle(QStringLiteral("Datensatz öffnen"));
    // vaultHidden_ is checked again because a lock may have come while the file dialog was open.
    if (file.isEmpty() || vaultHidden_) return;
    if (sync_->MergeFromFile(file)) FillInGridData();
}

TEarlierValuesForm& TMainForm::EarlierValuesForm() {
    // The copy connection is made only when the form is created, so repeated uses do not duplicate
    // it.
    if (earlierForm_ == nullptr) {
        earlierForm_ = new TEarlierValuesForm(this);
        connect(earlierForm_, &TEarlierValuesForm::CopyRequested, clipboard_, &TClipboardCopy::Copy);
    }
    return *earlierForm_;
}

void TMainForm::FruehereWerte1Click() {
    if (vaultHidden_) return;
    // What is typed counts as the value now; the text last saved is then
    // one of the earlier ones.
    ReadInGridData();
    // With no current value row, row 1 (field 0) is used.
    const int row = std::max(StringGrid1->CurrentValueRow(), 1);
    const int32_t category = CurrentCategory(), entry = CurrentEntry(), field = row - 1;
    // A row past the category's last field opens nothing.
    if (field >= CategoryRecord(category).FieldCount) return;
    const int32_t n = ValueIndex(category, entry, field);
    const TFieldKind kind = KindOfField(category, entry, field);
    TEarlierValuesForm& form = EarlierValuesForm();
    // The third argument is true only for Password and Pin fields; the callback captures n, so it
    // forgets the history of this one value.
    form.Start(FromWindows1252(PlaceOfValue(n)), session_->EarlierValues(n),
               kind == TFieldKind::Password || kind == TFieldKind::Pin,
               [this, n] { session_->ForgetHistory(n); });
    const int answer = Prompts::ExecModal(form);
    // vaultHidden_ is checked again: a lock while the form was open discards the choice.
    if (answer == QDialog::Accepted && !vaultHidden_) {
        if (const auto text = form.Chosen()) {
            // Into the cell as if typed there: a new change, saved with the
            // next save.
            StringGrid1->SetCellText(1, row, FromWindows1252(*text));
            ReadInGridData();
            StringGrid1->SetCurrentValueRow(row);
        }
    }
    // Runs whatever the answer was, after any chosen text has been used.
    form.Forget();
    if (!vaultHidden_) StringGrid1->setFocus();
}

void TMainForm::VerlaufLoeschen1Click() {
    if (vaultHidden_) return;
    ReadInGridData();
    if (Prompts::Message(this, QMessageBox::Question, QStringLiteral("Verlauf des Tresors löschen"),
                         QStringLiteral("Alle früheren Werte aller Felder werden vergessen, etwa für "
                                        "einen Tresor, der weitergegeben wird. Die Datei enthält sie "
                                        "nach dem nächsten Speichern nicht mehr."),
                         QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    // Runs only after Ok; as the message says, the file loses the old values only with the next
    // save.
    session_->ForgetAllHistory();
}

TSearchForm& TMainForm::SearchForm() {
    if (searchForm_ == nullptr) searchForm_ = new TSearchForm(this);
    return *searchForm_;
}

TPrintForm& TMainForm::PrintForm() {
    if (printForm_ == nullptr) printForm_ = new TPrintForm(this);
    return *printForm_;
}

void TMainForm::Drucken1Click() {
    if (vaultHidden_) return;
    // What was typed in the grid is printed too.
    ReadInGridData();
    TPrintForm& form = PrintForm();
    form.Start(session_->Store(), QFile::decodeName(QByteArray::fromStdString(session_->Path())));
    Prompts::ExecModal(form);
}

TPasswordGenForm& TMainForm::PasswordGenForm() {
    if (genForm_ == nullptr) {
        genForm_ = new TPasswordGenForm(this);
        connect(genForm_, &TPasswordGenForm::CopyRequested, clipboard_, &TClipboardCopy::Copy);
        connect(genForm_, &TPasswordGenForm::ApplyRequested, this, [this](const QString& text) {
            // Into the current value cell, as if it had been typed there.
            const int row = std::max(StringGrid1->CurrentValueRow(), 1);
            // A copy of its own: the proposal's memory is wiped on closing.
            const auto length = std::min(text.size(), static_cast<qsizetype>(kMaxValueLength));
            StringGrid1->SetCellText(1, row, QString(text.constData(), length));
            StringGrid1->SetCurrentValueRow(row);
            StringGrid1->setFocus();
        });
    }
    return *genForm_;
}

void TMainForm::Suchen1Click() {
    if (vaultHidden_) return;
    // The search sees what was typed in the grid too.
    ReadInGridData();
    TSearchForm& form = SearchForm();
    form.Start(session_->Store());
    if (Prompts::ExecModal(form) != QDialog::Accepted) return;
    // A chosen hit's field is 0-based; its grid row is field + 1.
    if (const auto hit = form.Chosen()) ShowField(hit->category, hit->entry, hit->field + 1);
}

void TMainForm::Passworterzeugen1Click() {
    if (vaultHidden_) return;
    TPasswordGenForm& form = PasswordGenForm();
    form.Start();
    Prompts::ExecModal(form);
}

void TMainForm::ShowField(int32_t category, int32_t entry, int row) {
    // The indexes must lie inside the tree; the node's category is expanded so the node can be
    // seen.
    QTreeWidgetItem* node = TreeView1->topLevelItem(category)->child(entry);
    node->parent()->setExpanded(true);
    TreeView1->setCurrentItem(node);
    // A caption that occurs twice in a category resolves to its first
    // entry; the place found is shown exactly.
    if (CurrentCategory() != category || CurrentEntry() != entry) {
        ReadInGridData();
        editor_->SetSelection(category, entry);
        RenderGridNew();
        FillInGridData();
    }
    // The row is kept within the value rows: with 8 rows, a request for row 12 lands on row 7.
    StringGrid1->SetCurrentValueRow(std::clamp(row, 1, StringGrid1->SheetRowCount() - 1));
    StringGrid1->setFocus();
}

void TMainForm::HideVault(QWidget* panel) {
    // Nothing typed is lost, and nothing copied stays behind.
    ReadInGridData();
    clipboard_->ForgetIfStillOurs();
    vaultHidden_ = true;
    RememberTreeView();
    StringGrid1->EndEditEmptied();
    // No value, label or name stays in a widget while locked.
    TreeView1->clear();
    StringGrid1->clear();
    StringGrid1->setRowCount(0);
    TreeView1->hide();
    StringGrid1->hide();
    // Added only on the first lock; later locks find the panel already in the row and just show
    // it.
    if (centreRow_->indexOf(panel) < 0) centreRow_->addWidget(panel, 1);
    panel->show();
    // The lock command, Exit and About are not in the list and stay usable while the vault is
    // hidden.
    EnableVaultCommands(false);
}

void TMainForm::ShowVault(QWidget* panel) {
    // The grid gets the shown entry's values back before anything could
    // take the emptied grid for them.
    RenderGridNew();
    FillInGridData();
    // The tree is rebuilt first, so RestoreTreeView below has nodes to open and select.
    BuildTree();
    panel->hide();
    TreeView1->show();
    StringGrid1->show();
    RestoreTreeView();
    // Cleared only after the grid and tree are back, so ReadInGridData stays skipped until then.
    vaultHidden_ = false;
    EnableVaultCommands(true);
    // The upper bound is at least 1, so the clamp works even with a single row: with 5 rows a
    // remembered row 9 becomes 4, and with one row it becomes 1.
    StringGrid1->SetCurrentValueRow(std::clamp(treeView_.row, 1, std::max(StringGrid1->SheetRowCount() - 1, 1)));
    StringGrid1->setFocus();
}

void TMainForm::EnableVaultCommands(bool enabled) {
    for (QAction* action : {Neu1, ffnen1, Speichernunter1, Drucken1, Suchen1, Passworterzeugen1,
                            Zusammenfuehren1, Bericht1, FruehereWerte1, VerlaufLoeschen1})
        action->setEnabled(enabled);
    for (QWidget* w : {static_cast<QWidget*>(ToolButton1), static_cast<QWidget*>(ToolButton2),
                       static_cast<QWidget*>(ToolButton3), static_cast<QWidget*>(wwwBtn)})
        w->setEnabled(enabled);
}

void TMainForm::RememberTreeView() {
    treeView_ = {};
    // With no current value row, row 1 is remembered.
    treeView_.row = std::max(StringGrid1->CurrentValueRow(), 1);
    for (int c = 0; c < TreeView1->topLevelItemCount(); ++c)
        if (TreeView1->topLevelItem(c)->isExpanded()) treeView_.open.push_back(c);
    if (QTreeWidgetItem* node = TreeView1->currentItem()) {
        QTreeWidgetItem* parent = node->parent();
        // The current node is stored as (category, entry), with entry −1 for a category node; with
        // no current item, current keeps its reset value.
        treeView_.current = parent == nullptr
                                ? std::pair(TreeView1->indexOfTopLevelItem(node), -1)
                                : std::pair(TreeView1->indexOfTopLevelItem(parent), parent->indexOfChild(node));
    }
    treeView_.scroll = TreeView1->verticalScrollBar()->value();
}

void TMainForm::RestoreTreeView() {
    // The tree was emptied while locked: the same nodes open, the same node
    // current, scrolled to where it was, without a selection change.
    const QSignalBlocker quiet(TreeView1);
    // Assumes the tree was rebuilt with the same categories as when it was remembered.
    for (const int c : treeView_.open) TreeView1->topLevelItem(c)->setExpanded(true);
    const auto [category, entry] = treeView_.current;
    if (category >= 0) {
        QTreeWidgetItem* node = TreeView1->topLevelItem(category);
        // An entry of −1 selects the category node itself.
        TreeView1->setCurrentItem(entry >= 0 ? node->child(entry) : node);
    }
    // The scroll range follows the open nodes only once they are laid out.
    TreeView1->doItemsLayout();
    TreeView1->verticalScrollBar()->setValue(treeView_.scroll);
}

void TMainForm::ProposeSaveTarget() {
    QFileDialog& dialog = SaveDialog1();
    SelectSaveType(dialog, session_->Type());
    // With no file yet, only the type is chosen; directory and name are left as they are.
    if (session_->Path().empty()) return;
    const QString lastFile = QFile::decodeName(session_->Path().c_str());
    dialog.setDirectory(QFileInfo(lastFile).absolutePath());
    // Proposes a name derived from the last file and the session's type, in that file's directory.
    dialog.selectFile(ProposedSaveName(lastFile, session_->Type()));
}

void TMainForm::ueberbtnMouseDown(int, int) { Press(ueberbtn, ueberbtnPressed_); }
void TMainForm::ueberbtnMouseMove(int x, int y) {
    TrackPointer(ueberbtn, ueberbtnPressed_, x, y);
}
void TMainForm::ueberbtnMouseUp(int, int) { Release(ueberbtn, ueberbtnPressed_); }
void TMainForm::ueberbtnClick() {
    // Released before the action, so the button looks normal before the About dialog opens.
    Release(ueberbtn, ueberbtnPressed_);
    berdasProgramm1Click();
}

void TMainForm::EndeBtnMouseDown(int, int) { Press(EndeBtn, EndeBtnPressed_); }
void TMainForm::EndeBtnMouseMove(int x, int y) {
    TrackPointer(EndeBtn, EndeBtnPressed_, x, y);
}
void TMainForm::EndeBtnMouseUp(int, int) { Release(EndeBtn, EndeBtnPressed_); }
void TMainForm::EndeBtnClick() {
    // Released before closing, so the button looks normal if the close is cancelled.
    Release(EndeBtn, EndeBtnPressed_);
    close();
}

}  // namespace kelmora::ui
