"""A speech server for orca that says nothing: orca logs every phrase
before it hands it to the server, so a test hears all of it without a
speech synthesiser, speech-dispatcher or a sound card."""


class SpeechServer:
    @staticmethod
    def getFactoryName():
        return "Stumm"

    @staticmethod
    def getSpeechServers():
        return [SpeechServer()]

    @staticmethod
    def getSpeechServer(info=None):
        return SpeechServer()

    @staticmethod
    def shutdownActiveServers():
        pass

    def getInfo(self):
        return ["Stumm", "stumm"]

    def __getattr__(self, name):
        # speak, speakCharacter, speakKeyEvent, sayAll, stop, shutdown and
        # whatever else orca asks of a server: nothing to do.
        return lambda *args, **kwargs: None
