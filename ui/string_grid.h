// The two-column value grid: a fixed caption row and label column, and
// value cells whose text always equals what the person sees, also while a
// cell is still being edited.
#pragma once

#include <QStyledItemDelegate>
#include <QTableWidget>

#include "vault_store.h"

namespace kelmora::ui {

inline constexpr int kGridRowHeight = 24;

class TStringGrid : public QTableWidget, public ISheet {
    Q_OBJECT
public:
    explicit TStringGrid(QWidget* parent = nullptr);

    // ISheet: cell texts are Windows-1252 bytes.
    int OuterWidth() const override { return width(); }
    void SetColWidths(int col0, int col1) override;
    void SetRowCount(int rows) override;
    void SetColCount(int cols) override;
    std::string Cell(int col, int row) const override;
    void SetCell(int col, int row, std::string_view text) override;

    QString CellText(int col, int row) const;
    bool IsEditableCell(int col, int row) const { return col >= 1 && row >= 1; }
    bool IsEditing() const { return state() == EditingState; }

signals:
    void Resized();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QTableWidgetItem* EnsureItem(int col, int row);
    void StyleItem(QTableWidgetItem* item, int col, int row) const;
};

// Edits a value cell: Windows-1252 characters only, at most 255 of them,
// and every change goes into the cell at once.
class TValueDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
};

}  // namespace kelmora::ui
