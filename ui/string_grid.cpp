#include "string_grid.h"

#include <QHeaderView>
#include <algorithm>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPersistentModelIndex>

#include "text_codec.h"

namespace kelmora::ui {

TStringGrid::TStringGrid(QWidget* parent) : QTableWidget(parent) {
    setColumnCount(2);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(kGridRowHeight);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setMinimumSectionSize(0);
    setShowGrid(true);
    setWordWrap(false);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Tab leaves the grid for the tree instead of walking the cells.
    setTabKeyNavigation(false);
    setItemDelegate(new TValueDelegate(this));
}

void TStringGrid::SetColWidths(int col0, int col1) {
    setColumnWidth(0, col0);
    setColumnWidth(1, col1);
}

void TStringGrid::SetRowCount(int rows) {
    setRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        setRowHeight(r, kGridRowHeight);
        for (int c = 0; c < columnCount(); ++c) EnsureItem(c, r);
    }
    // The current cell stays on a value cell, so that typing right after
    // Tab or a change of entry goes into the first value.
    if (rows > 1 && columnCount() > 1 && (currentRow() < 1 || currentColumn() != 1))
        setCurrentCell(1, 1, QItemSelectionModel::ClearAndSelect);
}

void TStringGrid::SetColCount(int cols) {
    setColumnCount(cols);
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < cols; ++c) EnsureItem(c, r);
}

QTableWidgetItem* TStringGrid::EnsureItem(int col, int row) {
    QTableWidgetItem* it = item(row, col);
    if (it == nullptr) {
        it = new QTableWidgetItem();
        StyleItem(it, col, row);
        setItem(row, col, it);
    }
    return it;
}

void TStringGrid::StyleItem(QTableWidgetItem* item, int col, int row) const {
    Qt::ItemFlags flags = Qt::ItemIsEnabled;
    if (IsEditableCell(col, row)) {
        flags |= Qt::ItemIsSelectable | Qt::ItemIsEditable;
    } else {
        // The fixed row and column, drawn like buttons as captions are.
        item->setBackground(palette().button());
        item->setForeground(palette().buttonText());
    }
    item->setFlags(flags);
}

QString TStringGrid::CellText(int col, int row) const {
    const QTableWidgetItem* it = item(row, col);
    return it == nullptr ? QString() : it->text();
}

std::string TStringGrid::Cell(int col, int row) const {
    return ToWindows1252Lossy(CellText(col, row));
}

void TStringGrid::SetCell(int col, int row, std::string_view text) {
    if (row >= rowCount() || col >= columnCount()) return;
    EnsureItem(col, row)->setText(FromWindows1252(text));
}

void TStringGrid::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    const bool editable = current.isValid() && IsEditableCell(current.column(), current.row());
    if (state() != EditingState && editable) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            edit(current);
            return;
        }
        // Backspace opens the editor with the whole text selected and so
        // empties the cell, as typing a character replaces it.
        if (event->key() == Qt::Key_Backspace) {
            if (edit(current, AnyKeyPressed, event)) return;
        }
    }
    QTableWidget::keyPressEvent(event);
}

QModelIndex TStringGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    // Like the caption row and column themselves, the keyboard's cursor
    // stays off them: it moves between value cells only.
    const QModelIndex next = QTableWidget::moveCursor(action, modifiers);
    if (!next.isValid() || rowCount() < 2 || columnCount() < 2) return next;
    return model()->index(std::max(next.row(), 1), std::max(next.column(), 1));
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
    editor->setValidator(new Windows1252Validator(static_cast<int>(kMaxValueLength), editor));
    QAbstractItemModel* model = const_cast<QAbstractItemModel*>(index.model());
    const QPersistentModelIndex cell(index);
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
    const QString text = index.data(Qt::EditRole).toString();
    // The cell echoes every keystroke back; only a change from elsewhere
    // (a refill from the store) may replace the editor's text and cursor.
    if (line != nullptr && line->text() != text) line->setText(text);
}

}  // namespace kelmora::ui
