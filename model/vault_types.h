// What reading and writing a vault file can come to, for both types.
#pragma once

namespace kelmora {

enum class TWriteResult { Created, CannotCreate };
// Changing: another program kept writing the file while it was read.
enum class TReadResult { Loaded, CannotOpen, NotAVaultFile, WrongPassword, Damaged, Changing };
// The two kinds of vault file: scrambled (.kel) and encrypted (.kelx).
enum class TVaultType { Scrambled, Encrypted };

}  // namespace kelmora
