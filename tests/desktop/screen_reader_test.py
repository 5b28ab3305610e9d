"""What a blind user hears: the real program on an X desktop (Xvfb and
openbox) with the screen reader orca attached, driven by keys; what orca
says is read from its debug log. One table of steps, each with the phrases
a listener must hear; nothing may be said in English by the program, no
step may be silent, and the program may print no warning.
  screen_reader_test.py KELMORA"""
import os
import re
import sys
import threading
import time

from desktop_session import DesktopSession, verdict

# Words the program or Qt's own dialogs would say if a text had been left
# untranslated or unnamed; orca's own words (roles, keys) are English here.
ENGLISH = re.compile(r"\b(Cancel|Open|Save|Look in|File name|Files of type|Yes|Close|Help|"
                     r"unnamed|Directory|Detail View|List View|Back|Forward|Parent Directory)\b")


# The generator's proposal as it opens: 20 characters.
PROPOSAL_LENGTH = 20


def steps():
    # (what is done, keys, text typed, phrases that must be heard, phrases
    # that must not be heard)
    return [
        ("Start", [], None, ["Kategorien und Einträge", "Bildschirmschoner-Paßwort", "Ebene 2"], []),
        ("Pfeil runter im Baum", ["Down"], None, ["Datensicherungspaßwort", "Ebene 2"], []),
        ("Pfeil links: zur Kategorie", ["Up", "Left"], None, ["Allgemeine Computer-Paßwörter", "Ebene 1"], []),
        ("Pfeil links: zuklappen", ["Left"], None, ["Allgemeine Computer-Paßwörter eingeklappt"], []),
        ("Pfeil rechts: aufklappen", ["Right"], None, ["Allgemeine Computer-Paßwörter ausgeklappt"], []),
        ("Tab in die Tabelle", ["Down", "Tab"], None, ["Felder des Eintrags", "Paßwort"], []),
        ("Enter in die Zelle", ["Return"], None, ["Paßwort", "Bildschirmschoner-Paßwort"], []),
        ("Tippen", [], "Wert", [], []),
        ("Abgelehntes Zeichen", ["lstroke"], None, ["Das Zeichen „ł“ kann nicht gespeichert werden."], []),
        ("Enter beendet", ["Return"], None, [], []),
        # No cell beside the value: Left and Right tell where one is.
        ("Pfeil links in der Tabelle", ["Left"], None, ["Paßwort: Wert"], []),
        ("Pfeil rechts in der Tabelle", ["Right"], None, ["Paßwort: Wert"], []),
        ("Tab aus der Tabelle", ["Tab"], None, ["Brenvik Homepage öffnen"], []),
        ("Strg+F", ["ctrl+f"], None, ["Suchen", "Suchen nach (Eintrag, Feld oder Wert)"], []),
        ("Suchtext tippen", [], "pay", ["Eine Fundstelle: Persönliche Paßwörter › Telnr. für Pay-TV › Wert."],
         ["Fundstellen,"]),
        ("Pfeil runter im Suchfeld", ["Down"], None, ["Persönliche Paßwörter › Telnr. für Pay-TV › Wert"], []),
        ("Escape", ["Escape"], None, ["Brenvik Kelmora 1.0"], []),
        ("Speichern unter", ["ctrl+s"], None, ["Datensatz speichern unter"], []),
        ("Dateiname", ["ctrl+a"], "tresor.kelx", [], []),
        ("Enter: Paßwort festlegen", ["Return"], None, ["Paßwort festlegen", "Paßwort"], []),
        ("Paßwort tippen", [], "geheim", [], ["geheim", "g ", "e ", "h ", "i ", "m "]),
        ("Wiederholung tippen", ["Tab"], "geheim", ["Paßwort nochmal eingeben"],
         ["geheim", "g ", "e ", "h ", "i ", "m "]),
        ("Enter speichert", ["Return"], None, ["Brenvik Kelmora 1.0"], []),
        ("Strg+L sperrt", ["ctrl+l"], None, ["Kelmora ist gesperrt.", "Entsperren"], []),
        ("Entsperren", [], "geheim", [], ["geheim", "g ", "e ", "h ", "i ", "m "]),
        ("Enter entsperrt", ["Return"], None, ["Kelmora ist entsperrt."], []),
        # A menu is waited for until it has opened (its first item said)
        # before its letter is pressed, as a person hears it first; on a
        # busy machine it may take a moment.
        ("Extras", ["alt+e"], None, ["Extras", "Suchen..."], []),
        ("Paßwort erzeugen", ["p"], None, ["Paßwort erzeugen", "Länge"], []),
        ("Neu", ["alt+n"], None, ["Neuer Vorschlag"], []),
        # Read once, whole, as a text to read (see PROPOSAL below).
        # From the length past the five boxes.
        ("Vorschlag", ["Tab"] * 6, None, ["Vorschlag", "read only"], ["selected", "editable"]),
        ("Escape", ["Escape"], None, ["Brenvik Kelmora 1.0"], []),
        # What goes on paper: a tree whose nodes are said with their choice.
        ("Strg+P", ["ctrl+p"], None, ["Drucken", "Allgemeine Computer-Paßwörter", "gewählt"], []),
        ("Leertaste wählt ab", ["space"], None, ["Allgemeine Computer-Paßwörter nicht gewählt"], []),
        ("Escape schließt Drucken", ["Escape"], None, ["Brenvik Kelmora 1.0"], []),
        ("Kontextmenü der Tabelle", ["shift+F10"], None, ["Wert kopieren"], []),
        ("Escape schließt das Menü", ["Escape"], None, [], []),
        ("Datei", ["alt+d"], None, ["Datei", "Neu"], []),
        ("Beenden", ["b"], None, ["Programm beenden", "Hiermit beenden Sie das Programm."], []),
    ]


def main(program):
    session = DesktopSession()
    failures = []
    heard_table = []
    late = []
    kelmora = None
    try:
        if not session.start_orca():
            print("orca did not start")
            return 1
        vault = os.path.join(session.dir, "tresor.kelx")
        first = len(session.spoken())
        kelmora = session.start([program], {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"})
        # What the program says on stderr, and during which step.
        said = []
        current = ["Start"]
        reader = threading.Thread(target=lambda: said.extend(
            (current[0], time.strftime("%H:%M:%S") + " " + line.decode("utf-8", "replace").rstrip())
            for line in kelmora.stderr), daemon=True)
        reader.start()
        if session.window("Kelmora") is None:
            print("the window never appeared")
            return 1
        for what, keys, typed, must, must_not in steps():
            current[0] = what
            before = len(session.spoken()) if heard_table else first
            if keys:
                session.keys(*keys)
            if typed:
                session.type(typed)

            def heard():
                return session.spoken()[before:]

            session.wait_until(lambda: all(any(p in line for line in heard()) for p in must), 10)
            time.sleep(0.8)
            lines = heard()
            heard_table.append((what, lines))
            for phrase in must:
                if not any(phrase in line for line in lines):
                    failures.append("%s: not heard %r (heard %r)" % (what, phrase, lines))
            for phrase in must_not:
                if any(phrase == line or (phrase.strip() == phrase and phrase in line) for line in lines):
                    failures.append("%s: heard %r" % (what, phrase))
            for line in lines:
                if not line.strip():
                    failures.append("%s: an empty phrase" % what)
                if ENGLISH.search(line):
                    failures.append("%s: English %r" % (what, line))
            if (keys or typed) and not lines:
                failures.append("%s: nothing was said" % what)
            if what == "Vorschlag":
                # After the field's name, its text once (orca may end it
                # with a full stop of its own).
                named = [i for i, line in enumerate(lines) if "Vorschlag" in line]
                after = lines[named[0] + 1:] if named else []
                if len(after) != 1 or len(after[0].strip()) not in (PROPOSAL_LENGTH, PROPOSAL_LENGTH + 1):
                    failures.append("Vorschlag: the proposal was not said once, whole (%r)" % lines)
        session.keys("Return")
        try:
            kelmora.wait(timeout=10)
        except Exception:
            failures.append("the program did not end")
        if not os.path.exists(vault):
            failures.append("the vault was not saved")
        reader.join(timeout=10)
        # Qt's bridge waits a fixed 100 ms for orca's answer to each key and
        # complains when a busy machine makes orca slower; the key is
        # delivered all the same (each step above checks what came of it).
        # Reported, never a failure; anything else the program says is one.
        late = [(step, line) for step, line in said if "keyEventError" in line]
        for step, line in said:
            if "keyEventError" not in line:
                failures.append("the program said during %r: %s" % (step, line))
    finally:
        if kelmora is not None and kelmora.poll() is None:
            kelmora.kill()
        session.close()
    for what, lines in heard_table:
        print("%-28s %s" % (what + ":", " | ".join(lines)))
    for step, line in late:
        print("note: orca answered late during %r: %s" % (step, line))
    return verdict(failures)


if __name__ == "__main__":
    sys.exit(main(os.path.abspath(sys.argv[1])))
