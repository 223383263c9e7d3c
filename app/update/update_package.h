// The downloaded update package: its length and Ed25519 signature checked against the release
// key, its unpacking into a folder without letting any entry out of it, and where in it the
// program's files lie.
#pragma once

#include <QByteArray>
#include <QString>

// The release public key (32 bytes) built into the program: the build setting
// VELQUOR_RELEASE_PUBLIC_KEY. Its secret half never leaves the release machine.
QByteArray releasePublicKey();

// The program's file that a package must hold: "Velquor.exe" on Windows, "Velquor" elsewhere.
QString programFileName();

// Checks the package before anything of it is used: its length against the feed's size (when the
// feed gave one, that is above 0) and the detached signature (64 bytes, Ed25519) against
// `publicKey`. Throws AppError saying which test failed.
void verifyPackage(const QString& packagePath, qint64 expectedSize, const QByteArray& signature,
                   const QByteArray& publicKey);

// Unpacks the zip package into `targetDir` (created when missing). Every entry is checked first,
// and nothing is written when one is refused: absolute paths, ".." anywhere, links whose target
// lies outside the folder, and entries reached through a link. Throws AppError ("解压失败：" and
// the reason for an archive that cannot be read).
void unpackPackage(const QString& packagePath, const QString& targetDir);

// The folder of the unpacked package that holds the program: `appDir` itself, else its "dist".
// Throws AppError "更新包内容不完整（未找到 Velquor.exe）" (the program's name) otherwise.
QString payloadFolder(const QString& appDir);
