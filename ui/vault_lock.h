// Locking the open vault: on the command, after five minutes without input,
// when the desktop session locks or the machine is about to sleep. While
// locked, the tree and the grid are emptied and hidden behind a password
// field; the vault's current password unlocks and shows everything again.
#pragma once

#include <QObject>
#include <QTimer>
#include <QVariantMap>

#include "vault_session.h"

class QAction;
class QLineEdit;
class QWidget;

namespace kelmora::ui {

// What the lock needs of the window that shows the vault.
class IVaultView {
public:
    virtual ~IVaultView() = default;
    // Takes what is typed into the values, forgets a copied value, then
    // empties the tree and the grid and hides them behind panel.
    virtual void HideVault(QWidget* panel) = 0;
    // Shows them again as they were, the grid's cursor on its field.
    virtual void ShowVault(QWidget* panel) = 0;
    virtual bool VaultHidden() const = 0;
};

class TVaultLock : public QObject {
    Q_OBJECT
public:
    static constexpr int kIdleMs = 5 * 60 * 1000;

    // window holds the panel; command is the menu's lock command, enabled
    // only while the session has a password to unlock with.
    TVaultLock(QWidget* window, IVaultView& view, const TVaultSession& session, QAction* command);

    // The idle watch and the desktop's signals (through D-Bus, where there
    // is a bus); started after the first frame.
    void WatchDesktop();

    bool IsLocked() const;
    // Only a vault with a current password can be unlocked again.
    bool CanLock() const;
    // Enables the command, or disables it with the reason as its tip.
    void UpdateCommand();
    // Locks at once, closing every menu and dialog that is open as if
    // Escape had been pressed in it; only a read or write already running
    // is waited for.
    void Lock();
    // The automatic locks: nothing happens without a current password.
    void LockIfPossible();

    const QTimer& IdleTimer() const { return idle_; }
    // A shorter idle time, so a test need not wait five minutes.
    void SetIdleIntervalForTesting(int ms) { idle_.setInterval(ms); }
    QWidget* Panel() const { return panel_; }
    QLineEdit* PasswordField() const { return field_; }

public slots:
    void OnSessionLock() { LockIfPossible(); }
    void OnScreenSaverActiveChanged(bool active) {
        if (active) LockIfPossible();
    }
    void OnPrepareForSleep(bool start) {
        if (start) LockIfPossible();
    }
    // logind's properties of this session, LockedHint among them.
    void OnSessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                    const QStringList& invalidated);
    // The unlock button and Enter in the field.
    void Unlock();

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    void AskForSession(const QString& method, const QVariant& argument);
    static void CloseWhatIsOpen();
    void LockNow();
    void MakePanel();

    QWidget* window_;
    IVaultView& view_;
    const TVaultSession& session_;
    QAction* command_;
    QTimer idle_;
    QTimer retry_;
    QWidget* panel_ = nullptr;
    QLineEdit* field_ = nullptr;
};

}  // namespace kelmora::ui
