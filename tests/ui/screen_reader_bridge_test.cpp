// What a screen reader gets from the program through the real desktop
// bridge (AT-SPI): run on a virtual X server and a session bus of its own
// (xvfb-run, dbus-run-session), where the accessibility bus is started on
// demand. The questions come from a thread of their own, as from another
// process, while this one answers; a question the program cannot survive
// ends the whole test.
#include <QAccessible>
#include <QAccessibleInterface>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "accessibility_warnings.h"
#include "generator_dialog.h"
#include "secret_field.h"
#include "ui_fixture.h"
#include "vault_lock.h"

namespace kelmora::ui::testing {
namespace {

using Bridge = WindowsTest;

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kTable = QStringLiteral("org.a11y.atspi.Table");

QString PathOf(QAccessibleInterface* iface) {
    return QStringLiteral("/org/a11y/atspi/accessible/") + QString::number(QAccessible::uniqueId(iface));
}

QString AccessibilityBusAddress() {
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
        QDBus::Block, 10000);
    return reply.arguments().value(0).toString();
}

// An object reference as the accessibility bus passes it: bus name, path.
std::pair<QString, QString> ReadReference(const QDBusArgument& reference) {
    QString name;
    QDBusObjectPath path;
    reference.beginStructure();
    reference >> name >> path;
    reference.endStructure();
    return {name, path.path()};
}

// A client on the accessibility bus, as a screen reader is one.
class TScreenReader {
public:
    TScreenReader() {
        bus_ = QDBusConnection::connectToBus(AccessibilityBusAddress(), QStringLiteral("reader"));
        // The program registers with the registry shortly after it starts.
        for (int i = 0; i < 100 && program_.isEmpty(); ++i) {
            const QDBusMessage children = Ask(QStringLiteral("org.a11y.atspi.Registry"),
                                              QStringLiteral("/org/a11y/atspi/accessible/root"), kAccessible,
                                              QStringLiteral("GetChildren"), {});
            if (children.type() == QDBusMessage::ReplyMessage) {
                const auto list = children.arguments().value(0).value<QDBusArgument>();
                list.beginArray();
                if (!list.atEnd()) program_ = ReadReference(list).first;
            }
            if (program_.isEmpty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ~TScreenReader() { QDBusConnection::disconnectFromBus(QStringLiteral("reader")); }
    bool Found() const { return !program_.isEmpty(); }

    QDBusMessage Ask(const QString& service, const QString& path, const QString& interface,
                     const QString& method, const QVariantList& args) const {
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
        call.setArguments(args);
        return bus_.call(call, QDBus::Block, 10000);
    }
    // A question to the program; an error answer is an answer too, but
    // none at all means it is gone.
    QDBusMessage Ask(const QString& path, const QString& interface, const QString& method,
                     const QVariantList& args = {}) const {
        const QDBusMessage reply = Ask(program_, path, interface, method, args);
        EXPECT_NE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.NoReply"))
            << method.toStdString() << " got no answer";
        return reply;
    }
    QVariant Property(const QString& path, const QString& interface, const QString& name) const {
        const QDBusMessage reply = Ask(path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                       QStringLiteral("Get"), {interface, name});
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

private:
    QDBusConnection bus_{QString()};
    QString program_;
};

// The bridge waits for the accessibility bus, which starts when someone
// asks for it (a screen reader does), and goes active once it reached it.
bool BridgeActive() {
    if (AccessibilityBusAddress().isEmpty()) ADD_FAILURE() << "no accessibility bus";
    const bool active = WindowsTest::WaitUntil([] { return QAccessible::isActive(); }, 20000);
    if (!active) ADD_FAILURE() << "no accessibility bridge here";
    return active;
}

// Runs the questions on a thread of their own while this one answers.
void AskFromOutside(const std::function<void(const TScreenReader&)>& questions) {
    std::atomic<bool> done{false};
    std::thread reader([&] {
        TScreenReader screenReader;
        if (!screenReader.Found())
            ADD_FAILURE() << "the program never showed up on the accessibility bus";
        else
            questions(screenReader);
        done = true;
    });
    WindowsTest::WaitUntil([&] { return done.load(); }, 120000);
    reader.join();
}

// Every child number, and numbers beyond them, asked the way a screen
// reader asks about table cells: the bridge uses some of the answers
// unchecked, so a missing cell would end the program. The grid's open
// editor is found as the grid's own child.
TEST_F(Bridge, EveryTableQuestionIsAnsweredAndTheEditorIsTheGridsChild) {
    TAccessibilityWarnings warnings;
    ShowAndActivate();
    ASSERT_TRUE(BridgeActive());
    Node(8, 0)->parent()->setExpanded(true);
    Select(8, 0);
    EditRow(7);
    ASSERT_TRUE(grid->IsEditing());
    struct Sheet {
        QString name, path;
        int rows, columns, children;
    };
    std::vector<Sheet> sheets;
    for (QWidget* view : {static_cast<QWidget*>(tree), static_cast<QWidget*>(grid)}) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(view);
        sheets.push_back({view->objectName(), PathOf(iface), iface->tableInterface()->rowCount(),
                          iface->tableInterface()->columnCount(), iface->childCount()});
    }
    const QString editorPath = PathOf(QAccessible::queryAccessibleInterface(Focus()));
    const std::string editorName = Cell(0, 7).toStdString();
    const QString gridPath = sheets[1].path;

    AskFromOutside([&](const TScreenReader& reader) {
        for (const Sheet& sheet : sheets) {
            SCOPED_TRACE(sheet.name.toStdString());
            EXPECT_EQ(reader.Property(sheet.path, kTable, QStringLiteral("NRows")).toInt(), sheet.rows);
            EXPECT_EQ(reader.Property(sheet.path, kTable, QStringLiteral("NColumns")).toInt(), sheet.columns);
            for (int i = -1; i < sheet.children + 3; ++i) {
                const QDBusMessage extents =
                    reader.Ask(sheet.path, kTable, QStringLiteral("GetRowColumnExtentsAtIndex"), {i});
                const bool aCell = i >= 0 && i < sheet.rows * sheet.columns;
                if (aCell) {
                    EXPECT_EQ(extents.arguments().value(1).toInt(), i / sheet.columns) << i;
                    EXPECT_EQ(extents.arguments().value(2).toInt(), i % sheet.columns) << i;
                }
                reader.Ask(sheet.path, kTable, QStringLiteral("GetRowAtIndex"), {i});
                reader.Ask(sheet.path, kTable, QStringLiteral("GetColumnAtIndex"), {i});
            }
            for (int row : {-1, 0, sheet.rows - 1, sheet.rows, 1000}) {
                reader.Ask(sheet.path, kTable, QStringLiteral("GetRowHeader"), {row});
                reader.Ask(sheet.path, kTable, QStringLiteral("IsSelected"), {row, row});
                reader.Ask(sheet.path, kTable, QStringLiteral("GetRowExtentAt"), {row, 0});
                reader.Ask(sheet.path, kTable, QStringLiteral("GetColumnExtentAt"), {0, row});
                reader.Ask(sheet.path, kTable, QStringLiteral("GetColumnHeader"), {row});
                reader.Ask(sheet.path, kTable, QStringLiteral("GetIndexAt"), {row, 0});
            }
        }
        // The editor: the grid's last child, found there by its number.
        const QDBusMessage index = reader.Ask(editorPath, kAccessible, QStringLiteral("GetIndexInParent"));
        EXPECT_EQ(index.arguments().value(0).toInt(), sheets[1].children - 1);
        const QDBusMessage child =
            reader.Ask(gridPath, kAccessible, QStringLiteral("GetChildAtIndex"), {sheets[1].children - 1});
        EXPECT_EQ(ReadReference(child.arguments().value(0).value<QDBusArgument>()).second, editorPath);
        EXPECT_EQ(reader.Property(editorPath, kAccessible, QStringLiteral("Name")).toString().toStdString(),
                  editorName);
    });
    EXPECT_TRUE(grid->IsEditing());
    for (const QString& w : warnings.Messages()) ADD_FAILURE() << "Qt said: " << w.toStdString();
}

// The numbers Qt's views put into their own focus events name the cell
// that became current.
TEST_F(Bridge, TheViewsOwnFocusEventsNameTheCurrentCell) {
    ShowAndActivate();
    ASSERT_TRUE(BridgeActive());
    QTreeWidgetItem* category = Node(1, 0)->parent();
    category->setExpanded(true);
    static std::vector<std::pair<QObject*, int>>* events = nullptr;
    std::vector<std::pair<QObject*, int>> seen;
    events = &seen;
    const QAccessible::UpdateHandler before = QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
        if (event->type() == QAccessible::Focus && event->child() >= 0)
            events->emplace_back(event->object(), event->child());
    });
    // The handler takes the events instead of the bridge until it is gone.
    const auto stop = qScopeGuard([before] {
        QAccessible::installUpdateHandler(before);
        events = nullptr;
    });
    const auto focusedCell = [&](QWidget* view) -> QAccessibleInterface* {
        if (seen.empty() || seen.back().first != view) return nullptr;
        return QAccessible::queryAccessibleInterface(view)->child(seen.back().second);
    };

    tree->setCurrentItem(category);
    tree->setFocus();
    const std::pair<Qt::Key, QTreeWidgetItem*> steps[] = {
        {Qt::Key_Down, Node(1, 0)}, {Qt::Key_Down, Node(1, 1)}, {Qt::Key_Up, Node(1, 0)}, {Qt::Key_Up, category}};
    for (const auto& [key, current] : steps) {
        seen.clear();
        Key(key);
        QAccessibleInterface* cell = focusedCell(tree);
        ASSERT_NE(cell, nullptr) << "no focus event for " << current->text(0).toStdString();
        EXPECT_EQ(cell->text(QAccessible::Name).toStdString(), current->text(0).toStdString());
        EXPECT_TRUE(cell->state().focused);
    }

    Select(8, 0);
    grid->setFocus();
    grid->SetCurrentValueRow(1);
    for (int row : {2, 3}) {
        seen.clear();
        grid->SetCellText(1, row, QStringLiteral("Wert %1").arg(row));
        Key(Qt::Key_Down);
        QAccessibleInterface* cell = focusedCell(grid);
        ASSERT_NE(cell, nullptr) << "no focus event for row " << row;
        EXPECT_EQ(cell->text(QAccessible::Name).toStdString(), QStringLiteral("Wert %1").arg(row).toStdString());
        EXPECT_EQ(cell->tableCellInterface()->rowHeaderCells().value(0)->text(QAccessible::Name).toStdString(),
                  Cell(0, row).toStdString());
    }
}


// What every program listening on the accessibility bus receives while
// passwords are typed: a listener registered for text changes, as a screen
// reader registers, gets the typed text of an ordinary field, and of each
// password field nothing but the mask; asked for a password field's text,
// the bridge gives no typed character either.
// The generator's proposal, reached by Tab as a person reaches it: one
// text to read, not to type in (a screen reader takes a field that offers
// changes, or whose text comes selected, for one to type in and reads it
// twice), and its whole text is there when asked for.
TEST_F(Bridge, TheProposalIsOneReadOnlyTextWithItsWholeText) {
    ShowAndActivate();
    ASSERT_TRUE(BridgeActive());
    Select(1, 8);
    grid->setFocus();
    script.modalAnswers.push_back([&](QDialog& d) {
        auto& gen = dynamic_cast<TPasswordGenForm&>(d);
        return ExecWithKeys(d, [&] {
            for (int i = 0; i < 12 && Focus() != gen.ProposalEdit; ++i) Key(Qt::Key_Tab);
            ASSERT_EQ(Focus(), gen.ProposalEdit);
            const QString proposal(gen.Proposal().constData(), gen.Proposal().size());
            const QString path = PathOf(QAccessible::queryAccessibleInterface(gen.ProposalEdit));
            AskFromOutside([&](const TScreenReader& reader) {
                const QDBusMessage state = reader.Ask(path, kAccessible, QStringLiteral("GetState"));
                const auto words = state.arguments().value(0).value<QDBusArgument>();
                std::vector<quint32> bits;
                words.beginArray();
                while (!words.atEnd()) {
                    quint32 word = 0;
                    words >> word;
                    bits.push_back(word);
                }
                words.endArray();
                ASSERT_EQ(bits.size(), 2u);
                const auto has = [&](int bit) { return (bits[bit / 32] >> (bit % 32)) & 1u; };
                EXPECT_FALSE(has(7)) << "editable";
                EXPECT_TRUE(has(43)) << "not read-only";
                EXPECT_TRUE(has(12)) << "not focused";
                const QStringList interfaces =
                    reader.Ask(path, kAccessible, QStringLiteral("GetInterfaces")).arguments().value(0).toStringList();
                EXPECT_TRUE(interfaces.contains(QStringLiteral("org.a11y.atspi.Text")));
                EXPECT_FALSE(interfaces.contains(QStringLiteral("org.a11y.atspi.EditableText")));
                const QString kText = QStringLiteral("org.a11y.atspi.Text");
                EXPECT_EQ(reader.Ask(path, kText, QStringLiteral("GetText"), {0, -1}).arguments().value(0).toString(),
                          proposal);
                EXPECT_EQ(reader.Ask(path, kText, QStringLiteral("GetNSelections")).arguments().value(0).toInt(), 0)
                    << "came with its text selected";
            });
            Key(Qt::Key_Escape);
        });
    });
    form->Passworterzeugen1->trigger();
}

class TTextChangeListener : public QObject {
    Q_OBJECT
public:
    TTextChangeListener() {
        bus_ = QDBusConnection::connectToBus(AccessibilityBusAddress(), QStringLiteral("listener"));
        bus_.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                     QStringLiteral("TextChanged"), this, SLOT(Heard(QDBusMessage)));
        const QDBusMessage reply = bus_.call(QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"))
            << QStringLiteral("object:text-changed"), QDBus::Block, 10000);
        registered_ = reply.type() == QDBusMessage::ReplyMessage;
    }
    ~TTextChangeListener() override { QDBusConnection::disconnectFromBus(QStringLiteral("listener")); }
    bool Registered() const { return registered_; }
    QDBusConnection& Bus() { return bus_; }

    // The texts the events carried, by the path of the object they came from.
    std::vector<std::pair<QString, QString>> heard;

public slots:
    void Heard(const QDBusMessage& message) {
        const QVariant data = message.arguments().value(3).value<QDBusVariant>().variant();
        heard.emplace_back(message.path(), data.toString());
    }

private:
    QDBusConnection bus_{QString()};
    bool registered_ = false;
};

TEST_F(Bridge, TypedPasswordsNeverTravelOverTheAccessibilityBus) {
    ShowAndActivate();
    ASSERT_TRUE(BridgeActive());
    TTextChangeListener listener;
    ASSERT_TRUE(listener.Registered()) << "the registry took no listener";
    const QString typed = QStringLiteral("Test-123");
    const auto heardFrom = [&](QWidget* field) {
        QStringList texts;
        const QString path = PathOf(QAccessible::queryAccessibleInterface(field));
        for (const auto& [from, text] : listener.heard)
            if (from == path) texts << text;
        return texts;
    };

    // An ordinary field: its typed text arrives, so the listener hears.
    QLineEdit plain(form);
    plain.setAccessibleName(QStringLiteral("Kontrolle"));
    plain.show();
    plain.setFocus();
    ASSERT_TRUE(WaitUntil([&] {
        listener.heard.clear();
        Type(QStringLiteral("x"));
        WaitUntil([&] { return !heardFrom(&plain).isEmpty(); }, 300);
        return !heardFrom(&plain).isEmpty();
    }, 10000)) << "no text change reached the listener";
    listener.heard.clear();
    Type(typed);
    ASSERT_TRUE(WaitUntil([&] { return heardFrom(&plain).join(QString()).contains(typed); }, 5000))
        << heardFrom(&plain).join(QStringLiteral("|")).toStdString();
    plain.hide();
    form->setFocus();

    QTemporaryDir dir;
    SaveWithPassword(dir.filePath(QStringLiteral("tresor.kel")), QStringLiteral("pw"));
    form->Lock().Lock();
    ASSERT_TRUE(form->Lock().IsLocked());
    struct Field {
        const char* name;
        QWidget* window;
        QLineEdit* edit;
    } fields[] = {
        {"Paßwort festlegen, erstes Feld", CodeInForm, CodeInForm->CodeEdit1},
        {"Paßwort festlegen, zweites Feld", CodeInForm, CodeInForm->CodeEdit2},
        {"Zugriffsberechtigung", DecodePassForm, DecodePassForm->CodeEdit},
        {"Sperre", form, form->Lock().PasswordField()},
    };
    QWidget* shown = nullptr;
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        if (shown != nullptr && shown != f.window && shown != form) shown->hide();
        shown = f.window;
        f.window->show();
        f.window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(f.window));
        // An ordinary field beside it: once its change has arrived, so has
        // whatever the password field sent before.
        QLineEdit control(f.window);
        control.show();
        f.edit->setFocus();
        ASSERT_TRUE(WaitUntil([&] { return Focus() == f.edit; }, 3000));
        listener.heard.clear();
        Type(typed);
        Key(Qt::Key_Backspace);
        Type(QStringLiteral("3"));
        control.setFocus();
        Type(QStringLiteral("y"));
        ASSERT_TRUE(WaitUntil([&] { return heardFrom(&control).contains(QStringLiteral("y")); }, 5000));
        const QStringList texts = heardFrom(f.edit);
        EXPECT_FALSE(texts.isEmpty()) << "no change of the field was told at all";
        for (const QString& text : texts)
            EXPECT_EQ(text.toStdString(), std::string(static_cast<std::size_t>(text.size()), '*'));
        // What the bridge answers when asked for the field's text.
        QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(f.edit)->textInterface();
        ASSERT_NE(text, nullptr);
        const QString told = text->text(0, text->characterCount());
        for (QChar ch : typed) EXPECT_FALSE(told.contains(ch)) << told.toStdString();
        EXPECT_FALSE(QAccessible::queryAccessibleInterface(f.edit)
                         ->text(QAccessible::Value).contains(QLatin1Char('T')));
        WipePassword(f.edit);
    }
}

}  // namespace
}  // namespace kelmora::ui::testing

#include "screen_reader_bridge_test.moc"
