// "Suchen": one field, and below it every field of every entry whose entry
// name, field label or value contains the text, as "Kategorie › Eintrag ›
// Feld" (never the value itself), updated while typing.
#pragma once

#include <QDialog>
#include <QTimer>
#include <optional>
#include <vector>

#include "vault_search.h"

class QLineEdit;
class QListWidget;

namespace kelmora::ui {

class TSearchForm : public QDialog {
    Q_OBJECT
public:
    explicit TSearchForm(QWidget* parent = nullptr);

    // Searches this store while the dialog is open; the field starts empty.
    void Start(const TVaultStore& store);
    // The place chosen with Enter or a double click.
    std::optional<TSearchHit> Chosen() const;

    QLineEdit* SearchEdit;
    QListWidget* SearchResults;

protected:
    void done(int result) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    void SayCount();
    void Refresh();
    void Choose();

    const TVaultStore* store_ = nullptr;
    std::vector<TSearchHit> hits_;
    // The count is said once typing pauses, not at every key.
    QTimer pause_;
    std::optional<TSearchHit> chosen_;
};

}  // namespace kelmora::ui
