// The two halves of the pairing handshake over a raw connection: the host checks a guest
// (checkGuest), the guest authenticates the host (authenticateHost).
//
// On the wire: TLS 1.3 where both sides offer the application protocols of pairingOptions and
// the host picks the first of its own that the guest offered; the guest accepts only the one
// certificate whose SHA-256 digest is the key's pin, then sends the 24 secret bytes in one write;
// the host compares them and the winning guest gets one confirm byte.
#pragma once

#include <chrono>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "base/cancel.h"
#include "net/connection.h"
#include "net/tls.h"
#include "pairing/identity.h"
#include "pairing/invitation.h"
#include "pairing/options.h"

namespace sail {

inline constexpr std::size_t secretSize = 24;
static_assert(std::tuple_size_v<decltype(invitation::secret)> == secretSize);
inline constexpr std::byte confirmByte{0x01};

// The handshake's own failures, told apart by `is(e, ...)`.
inline constexpr sentinel protocolMismatch{"协议版本不匹配"};
inline constexpr sentinel secretMismatch{"密钥不匹配"};
inline constexpr sentinel certificateMismatch{"对方设备证书与密钥不匹配"};
inline constexpr sentinel notConfirmed{"对方没有确认配对"};

// Host half: the TLS handshake as server, the protocol check and the guest's 24 secret bytes,
// all within `limit` (read and write deadline on `raw`, still in force on success). Never
// closes `raw`; on failure the caller does.
[[nodiscard]] result<tlsPtr> checkGuest(const connPtr& raw, const serverSettings& settings,
                                        const std::array<std::uint8_t, secretSize>& secret,
                                        clock::duration limit = std::chrono::seconds(12));

// Guest half: the TLS handshake as client offering `protocols` (most preferred first), with the
// pin check, the secret, the confirm byte. A host that selects none of `protocols` fails the
// check of the host as a wrong certificate does. The token's deadline bounds every step and
// cancelling the token aborts the attempt. On success the deadlines are cleared; on every
// failure `raw` is closed before returning.
[[nodiscard]] result<tlsPtr> authenticateHost(const token& tok, const connPtr& raw,
                                              const invitation& inv,
                                              std::span<const std::string> protocols);

// The outcome of a handshake that passed: the connection with the protocol it negotiated.
[[nodiscard]] paired pairedOver(const tlsPtr& tls);

}  // namespace sail
