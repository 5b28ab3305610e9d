#include "vault_io.h"


namespace kelmora {

TVaultType TypeOfBytes(std::span<const uint8_t> bytes) {
    return LooksEncrypted(bytes) ? TVaultType::Encrypted : TVaultType::Scrambled;
}

TReadResult ReadAnyVaultBytes(std::span<const uint8_t> bytes, std::string_view typedPassword,
                              TVaultStore& store, TVaultHistory* history) {
    if (TypeOfBytes(bytes) == TVaultType::Encrypted)
        return ReadEncryptedVaultBytes(bytes, typedPassword, store, history);
    const TReadResult read = ReadVaultBytes(bytes, typedPassword, store);
    if (read == TReadResult::Loaded && history != nullptr) *history = TVaultHistory();
    return read;
}

TReadResult ReadVaultFile(const std::string& path, std::string_view typedPassword,
                          TVaultStore& store, TVaultType* type, TFileState* state,
                          TVaultHistory* history) {
    // The whole file is copied into memory of its own and checked there, so
    // what is checked is what is decoded, whatever another program does to
    // the file meanwhile.
    TFileSnapshot snapshot(kMaxAnyVaultFileSize);
    for (int round = 0;; ++round) {
        switch (snapshot.Take(path)) {
            case TSnapshotResult::CannotOpen: return TReadResult::CannotOpen;
            case TSnapshotResult::KeptChanging: return TReadResult::Changing;
            case TSnapshotResult::Taken: break;
        }
        const std::span<const uint8_t> bytes = snapshot.Bytes();
        const TReadResult result = ReadAnyVaultBytes(bytes, typedPassword, store, history);
        if (state != nullptr) *state = snapshot.State();
        if (result == TReadResult::Loaded) {
            if (type != nullptr) *type = TypeOfBytes(bytes);
            return result;
        }
        // Where no lease could be had, a writer that stalled half-way could
        // have shown both reads the same mixture, which may look damaged or
        // locked with another password: the file is judged only as it stays.
        if (snapshot.StillCurrent(path)) return result;
        if (round == 2) return TReadResult::Changing;
    }
}

TVaultEncoder::TVaultEncoder(TVaultType type, std::string_view password) : type_(type) {
    password_.Assign(password);
}

TVaultEncoder::~TVaultEncoder() = default;

bool TVaultEncoder::Encode(const TVaultStore& store, const TVaultHistory* history, TSecret& bytes) {
    if (type_ == TVaultType::Scrambled) {
        bytes = EncodeVaultLocked(store, password_.View());
        return true;
    }
    if (!sealer_) sealer_ = std::make_unique<TKelxSealer>(password_.View(), SaveKdfParams());
    const std::vector<uint8_t> sealed = sealer_->Seal(store, history);
    if (sealed.empty()) return false;
    bytes.Assign({reinterpret_cast<const char*>(sealed.data()), sealed.size()});
    return true;
}

}  // namespace kelmora
