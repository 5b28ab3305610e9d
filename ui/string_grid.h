// The two-column value grid. The caption row (the entry's name) and the
// label column are Qt's own header views, so they stay in place while the
// values scroll and a screen reader names each value by its label. The
// sheet's coordinates count them as row 0 and column 0; the table behind
// holds only the value cells.
#pragma once

#include <QStyledItemDelegate>
#include <QTableWidget>

class QLineEdit;

#include "vault_store.h"

namespace kelmora::ui {

inline constexpr int kGridRowHeight = 24;

class TStringGrid : public QTableWidget, public ISheet {
    Q_OBJECT
public:
    explicit TStringGrid(QWidget* parent = nullptr);

    // ISheet, in sheet coordinates; cell texts are Windows-1252 bytes.
    int OuterWidth() const override { return width(); }
    void SetColWidths(int col0, int col1) override;
    void SetRowCount(int rows) override;
    void SetColCount(int cols) override;
    std::string Cell(int col, int row) const override;
    void SetCell(int col, int row, std::string_view text) override;

    // The same in sheet coordinates, as Qt text.
    QString CellText(int col, int row) const;
    void SetCellText(int col, int row, const QString& text);
    int SheetRowCount() const { return rowCount() + 1; }
    int SheetColCount() const { return columnCount() + 1; }
    int SheetColWidth(int col) const;
    // Makes a value cell (sheet row 1 and up) the current cell.
    void SetCurrentValueRow(int row);
    int CurrentValueRow() const { return currentIndex().isValid() ? currentRow() + 1 : 0; }
    bool IsEditing() const { return state() == EditingState; }
    // Ends an edit in progress with its editor emptied (what it held is
    // already in the cell).
    void EndEditEmptied();
    // Gives the focus to the next (or previous) control, as Tab does.
    void LeaveByTab(bool forward) { focusNextPrevChild(forward); }

signals:
    void Resized();
    // Ctrl+C or the context menu on a value cell that is not being edited.
    void CopyValueRequested();
    // Copy or cut in a cell's editor (keys or its context menu): the
    // selected text, for the same protected clipboard as a whole value.
    void CopyTextRequested(const QString& text);
    // "Paßwort erzeugen..." in the context menu of a value cell.
    void GeneratePasswordRequested();
    // "Frühere Werte..." in the context menu of a value cell.
    void EarlierValuesRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Tells a screen reader the current cell's field and value.
    void SayCurrentCell();
    QTableWidgetItem* ValueItem(int col, int row);
    QTableWidgetItem* HeaderItem(Qt::Orientation orientation, int index);

    // The corner cell (column 0, row 0) holds a text no one sees.
    QString corner_;
    // A click on the cell that already was current opens its editor.
    QPersistentModelIndex clickedCurrent_;
};

// Edits a value cell: one line of at most 255 characters the vault can
// store; every change goes into the cell at once, and Escape puts back the
// text the cell had when the edit began.
class TValueDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    // Hands the editor's selected text to the grid's protected copy, and
    // for a cut removes it from the editor.
    void CopySelection(QLineEdit* line, bool cut) const;
};

}  // namespace kelmora::ui
