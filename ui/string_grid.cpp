#include "string_grid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QPointer>
#include <QMenu>
#include <QMouseEvent>
#include <QPersistentModelIndex>
#include <QSignalBlocker>
#include <algorithm>
#include <functional>

#include "announcer.h"
#include "input_guard.h"
#include "text_codec.h"

namespace kelmora::ui {
namespace {

const char* const kEditedCell = "editedCell";
const char* const kTextBeforeEdit = "textBeforeEdit";

void SetUpHeader(QHeaderView* header) {
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setMinimumSectionSize(0);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setTextElideMode(Qt::ElideRight);
}

// Every section has a fixed size here. Qt's own header measures each
// caption in bold (for highlighted sections) and loads a bold face for that
// alone; it does so as soon as the first column is there, before that
// column's caption could carry a size of its own.
class TFixedHeader : public QHeaderView {
public:
    using QHeaderView::QHeaderView;

protected:
    QSize sectionSizeFromContents(int) const override {
        return QSize(kLabelColumnWidth, kGridRowHeight);
    }
};

}  // namespace

TStringGrid::TStringGrid(QWidget* parent) : QTableWidget(parent) {
    setHorizontalHeader(new TFixedHeader(Qt::Horizontal, this));
    setVerticalHeader(new TFixedHeader(Qt::Vertical, this));
    setColumnCount(1);
    SetUpHeader(horizontalHeader());
    SetUpHeader(verticalHeader());
    horizontalHeader()->setFixedHeight(kGridRowHeight);
    verticalHeader()->setDefaultSectionSize(kGridRowHeight);
    verticalHeader()->setFixedWidth(kLabelColumnWidth);
    setCornerButtonEnabled(false);
    setShowGrid(true);
    setWordWrap(false);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // A click on the current cell opens the editor at once (see
    // mouseReleaseEvent): Qt's own trigger waits for the double-click
    // interval, and what is typed meanwhile would be lost.
    setEditTriggers(QAbstractItemView::AnyKeyPressed);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Tab leaves the grid for the tree instead of walking the cells.
    setTabKeyNavigation(false);
    setItemDelegate(new TValueDelegate(this));
    // The current cell is highlighted in full only while the grid has the
    // focus; otherwise a light grey mark shows where it is.
    QPalette marks = palette();
    marks.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0xC8, 0xC8, 0xC8));
    marks.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   marks.color(QPalette::Active, QPalette::Text));
    setPalette(marks);
}

void TStringGrid::EndEditEmptied() {
    if (state() != EditingState) return;
    auto* editor = viewport()->findChild<QLineEdit*>(QStringLiteral("CellEditor"));
    if (editor == nullptr) return;
    {
        const QSignalBlocker quiet(editor);
        WipeText(editor->text());
        editor->clear();
    }
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TStringGrid::SetColWidths(int col0, int col1) {
    verticalHeader()->setFixedWidth(std::max(col0, 0));
    if (columnCount() > 0) setColumnWidth(0, std::max(col1, 0));
}

void TStringGrid::SetRowCount(int rows) {
    setRowCount(std::max(rows - 1, 0));
    for (int r = 1; r < rows; ++r) {
        HeaderItem(Qt::Vertical, r);
        for (int c = 1; c < SheetColCount(); ++c) ValueItem(c, r);
    }
    // The current cell stays on a value cell, so that typing right after
    // Tab or a change of entry goes into the first value.
    if (rowCount() > 0 && columnCount() > 0 && !currentIndex().isValid())
        SetCurrentValueRow(1);
}

void TStringGrid::SetColCount(int cols) {
    setColumnCount(std::max(cols - 1, 0));
    for (int c = 1; c < cols; ++c) {
        HeaderItem(Qt::Horizontal, c);
        for (int r = 1; r < SheetRowCount(); ++r) ValueItem(c, r);
    }
}

int TStringGrid::SheetColWidth(int col) const {
    return col == 0 ? verticalHeader()->width() : columnWidth(col - 1);
}

void TStringGrid::SetCurrentValueRow(int row) {
    setCurrentCell(row - 1, 0, QItemSelectionModel::ClearAndSelect);
}

QTableWidgetItem* TStringGrid::ValueItem(int col, int row) {
    QTableWidgetItem* it = item(row - 1, col - 1);
    if (it == nullptr) {
        it = new QTableWidgetItem();
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        setItem(row - 1, col - 1, it);
    }
    return it;
}

// The label of sheet row `row` (vertical) or the caption of sheet column
// `col` (horizontal): section index − 1 of the header.
QTableWidgetItem* TStringGrid::HeaderItem(Qt::Orientation orientation, int index) {
    const bool labels = orientation == Qt::Vertical;
    QTableWidgetItem* it = labels ? verticalHeaderItem(index - 1) : horizontalHeaderItem(index - 1);
    if (it == nullptr) {
        it = new QTableWidgetItem();
        if (labels)
            setVerticalHeaderItem(index - 1, it);
        else
            setHorizontalHeaderItem(index - 1, it);
    }
    return it;
}

QString TStringGrid::CellText(int col, int row) const {
    if (row < 0 || col < 0 || row >= SheetRowCount() || col >= SheetColCount()) return {};
    const QTableWidgetItem* it = nullptr;
    if (row == 0 && col == 0) return corner_;
    if (row == 0)
        it = horizontalHeaderItem(col - 1);
    else if (col == 0)
        it = verticalHeaderItem(row - 1);
    else
        it = item(row - 1, col - 1);
    return it == nullptr ? QString() : it->text();
}

void TStringGrid::SetCellText(int col, int row, const QString& text) {
    if (row < 0 || col < 0 || row >= SheetRowCount() || col >= SheetColCount()) return;
    if (row == 0 && col == 0)
        corner_ = text;
    else if (row == 0)
        HeaderItem(Qt::Horizontal, col)->setText(text);
    else if (col == 0)
        HeaderItem(Qt::Vertical, row)->setText(text);
    else
        ValueItem(col, row)->setText(text);
}

std::string TStringGrid::Cell(int col, int row) const {
    return ToWindows1252Lossy(CellText(col, row));
}

void TStringGrid::SetCell(int col, int row, std::string_view text) {
    SetCellText(col, row, FromWindows1252(text));
}

void TStringGrid::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    // Shift+F10 opens the context menu, as the Menu key does.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier &&
        state() != EditingState) {
        const QPoint at = current.isValid() ? visualRect(current).center() : QPoint(0, 0);
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, viewport()->mapToGlobal(at));
        contextMenuEvent(&menu);
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Copy) && state() != EditingState) {
        if (current.isValid()) emit CopyValueRequested();
        event->accept();
        return;
    }
    if (state() != EditingState && current.isValid()) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            edit(current);
            return;
        }
        // Backspace opens the editor with the whole text selected and so
        // empties the cell, as typing a character replaces it.
        if (event->key() == Qt::Key_Backspace) {
            if (edit(current, AnyKeyPressed, event)) return;
        }
        // Left and Right have no cell to go to beside the one value; a
        // screen reader would say nothing at all. They tell where one is.
        if ((event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) &&
            event->modifiers() == Qt::NoModifier) {
            QTableWidget::keyPressEvent(event);
            if (currentIndex() == current) SayCurrentCell();
            return;
        }
    }
    QTableWidget::keyPressEvent(event);
}

void TStringGrid::SayCurrentCell() {
    const QModelIndex current = currentIndex();
    const QString value = current.data(Qt::DisplayRole).toString();
    Announce(this, CellText(0, current.row() + 1) + QStringLiteral(": ") +
                       (value.isEmpty() ? QStringLiteral("leer") : value));
}

void TStringGrid::mousePressEvent(QMouseEvent* event) {
    const QModelIndex at = indexAt(event->position().toPoint());
    const bool onCurrent = event->button() == Qt::LeftButton && at.isValid() &&
                           at == currentIndex() && state() != EditingState;
    QTableWidget::mousePressEvent(event);
    clickedCurrent_ = onCurrent ? QPersistentModelIndex(at) : QPersistentModelIndex();
}

void TStringGrid::mouseReleaseEvent(QMouseEvent* event) {
    QTableWidget::mouseReleaseEvent(event);
    const QPersistentModelIndex clicked = clickedCurrent_;
    clickedCurrent_ = QPersistentModelIndex();
    if (event->button() == Qt::LeftButton && clicked.isValid() &&
        indexAt(event->position().toPoint()) == clicked && state() != EditingState)
        edit(clicked);
}

void TStringGrid::contextMenuEvent(QContextMenuEvent* event) {
    // From the mouse the position is the viewport's; from the keyboard the
    // menu is for the current cell.
    const bool keyboard = event->reason() == QContextMenuEvent::Keyboard;
    const QModelIndex at = keyboard ? currentIndex() : indexAt(event->pos());
    if (!at.isValid() || state() == EditingState) return;
    setCurrentIndex(at);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("GridMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copy = menu->addAction(QStringLiteral("Wert kopieren"));
    copy->setObjectName(QStringLiteral("WertKopieren"));
    copy->setShortcut(QKeySequence::Copy);
    connect(copy, &QAction::triggered, this, &TStringGrid::CopyValueRequested);
    QAction* generate = menu->addAction(QStringLiteral("Paßwort &erzeugen..."));
    generate->setObjectName(QStringLiteral("PasswortErzeugen"));
    connect(generate, &QAction::triggered, this, &TStringGrid::GeneratePasswordRequested);
    QAction* earlier = menu->addAction(QStringLiteral("&Frühere Werte..."));
    earlier->setObjectName(QStringLiteral("FruehereWerte"));
    earlier->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    connect(earlier, &QAction::triggered, this, &TStringGrid::EarlierValuesRequested);
    menu->popup(keyboard ? viewport()->mapToGlobal(visualRect(at).center()) : event->globalPos());
    // Opened by keys, its first item is chosen, as in the menu bar's menus;
    // that is also what a screen reader then says.
    if (keyboard) menu->setActiveAction(copy);
}

void TStringGrid::resizeEvent(QResizeEvent* event) {
    QTableWidget::resizeEvent(event);
    emit Resized();
}

QWidget* TValueDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                      const QModelIndex& index) const {
    auto* editor = new QLineEdit(parent);
    editor->setObjectName(QStringLiteral("CellEditor"));
    editor->setFrame(false);
    // Longer text is cut to what fits, typed or pasted alike.
    editor->setMaxLength(static_cast<int>(kMaxValueLength));
    new TInputGuard(editor);
    QAbstractItemModel* model = const_cast<QAbstractItemModel*>(index.model());
    const QPersistentModelIndex cell(index);
    editor->setProperty(kEditedCell, QVariant::fromValue(cell));
    editor->setProperty(kTextBeforeEdit, index.data(Qt::EditRole).toString());
    // Announced as the field it edits, in the entry it belongs to.
    if (auto* grid = qobject_cast<const TStringGrid*>(QObject::parent())) {
        editor->setAccessibleName(grid->CellText(0, index.row() + 1));
        editor->setAccessibleDescription(grid->CellText(1, 0));
    }
    // Keystrokes, pastes and deletions reach the cell at once, so a commit
    // from anywhere (tree, toolbar, shortcut) takes the edit with it.
    connect(editor, &QLineEdit::textChanged, editor, [model, cell](const QString& text) {
        if (cell.isValid() && model->data(cell, Qt::EditRole).toString() != text)
            model->setData(cell, text, Qt::EditRole);
    });
    return editor;
}

void TValueDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (line == nullptr) return;
    const QString text = index.data(Qt::EditRole).toString();
    // The cell echoes every keystroke back; only a change from elsewhere
    // (a refill from the store) may replace the editor's text and cursor,
    // and that text is then what Escape goes back to.
    if (line->text() == text) return;
    if (TInputGuard* guard = InputGuardOf(line))
        guard->SetTextExactly(text);
    else
        line->setText(text);
    line->setProperty(kTextBeforeEdit, text);
}

void TValueDelegate::CopySelection(QLineEdit* line, bool cut) const {
    if (!line->hasSelectedText()) return;
    if (auto* grid = qobject_cast<TStringGrid*>(parent())) emit grid->CopyTextRequested(line->selectedText());
    if (cut && !line->isReadOnly()) line->del();
}

bool TValueDelegate::eventFilter(QObject* object, QEvent* event) {
    auto* line = qobject_cast<QLineEdit*>(object);
    if (line != nullptr && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            const auto cell = line->property(kEditedCell).value<QPersistentModelIndex>();
            if (cell.isValid())
                const_cast<QAbstractItemModel*>(cell.model())
                    ->setData(cell, line->property(kTextBeforeEdit), Qt::EditRole);
        }
        // Tab and Shift+Tab take the edit and move to the next or previous
        // value cell; past the last (or before the first) they leave the
        // grid, as Tab does everywhere else, instead of wrapping around.
        const bool forward = key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier;
        const bool backward = key->key() == Qt::Key_Backtab ||
                              (key->key() == Qt::Key_Tab && key->modifiers() == Qt::ShiftModifier);
        auto* grid = qobject_cast<TStringGrid*>(parent());
        if ((forward || backward) && grid != nullptr) {
            const int row = line->property(kEditedCell).value<QPersistentModelIndex>().row();
            const bool leaves = forward ? row >= grid->rowCount() - 1 : row <= 0;
            emit commitData(line);
            emit closeEditor(line, leaves ? NoHint : forward ? EditNextItem : EditPreviousItem);
            if (leaves) grid->LeaveByTab(forward);
            return true;
        }
        // The editor's own copy would put a value on the clipboard unmarked
        // and for good; it goes the protected way instead.
        if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut)) {
            CopySelection(line, key->matches(QKeySequence::Cut));
            return true;
        }
    }
    if (line != nullptr && event->type() == QEvent::ContextMenu) {
        // The editor's own menu, in German, whose copy and cut go the
        // protected way.
        auto* menu = new QMenu(line);
        menu->setObjectName(QStringLiteral("CellEditorMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        const QPointer<QLineEdit> target(line);
        const auto add = [&](const char* name, const QString& text, QKeySequence keys,
                             bool enabled, std::function<void(QLineEdit*)> run) {
            QAction* action = menu->addAction(text);
            action->setObjectName(QString::fromLatin1(name));
            action->setShortcut(keys);
            action->setEnabled(enabled);
            connect(action, &QAction::triggered, menu, [target, run] {
                if (target != nullptr) run(target);
            });
        };
        const bool selected = line->hasSelectedText();
        add("EditorUndo", QStringLiteral("&Rückgängig"), QKeySequence::Undo, line->isUndoAvailable(),
            [](QLineEdit* l) { l->undo(); });
        add("EditorRedo", QStringLiteral("&Wiederherstellen"), QKeySequence::Redo,
            line->isRedoAvailable(), [](QLineEdit* l) { l->redo(); });
        menu->addSeparator();
        add("EditorCut", QStringLiteral("&Ausschneiden"), QKeySequence::Cut, selected,
            [this](QLineEdit* l) { CopySelection(l, true); });
        add("EditorCopy", QStringLiteral("&Kopieren"), QKeySequence::Copy, selected,
            [this](QLineEdit* l) { CopySelection(l, false); });
        add("EditorPaste", QStringLiteral("&Einfügen"), QKeySequence::Paste, true,
            [](QLineEdit* l) { l->paste(); });
        add("EditorDelete", QStringLiteral("&Löschen"), QKeySequence(), selected,
            [](QLineEdit* l) { l->del(); });
        menu->addSeparator();
        add("EditorSelectAll", QStringLiteral("Alles a&uswählen"), QKeySequence::SelectAll,
            !line->text().isEmpty(), [](QLineEdit* l) { l->selectAll(); });
        menu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

}  // namespace kelmora::ui
