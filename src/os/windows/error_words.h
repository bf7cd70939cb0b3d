// Windows' own words for the errors that the editor names in its messages,
// fixed here so that the bytes are the same in every language of Windows.
// Plain texts with no system type: errors.cpp gives them to the errors, and
// the tests ask them for the reasons that the Windows build gives.
#pragma once

namespace os::windows::words {

inline constexpr char kFileNotFound[] = "The system cannot find the file specified.";
inline constexpr char kPathNotFound[] = "The system cannot find the path specified.";
inline constexpr char kInvalidName[] = "The filename, directory name, or volume label syntax is incorrect.";
inline constexpr char kNameTooLong[] = "The filename or extension is too long.";
inline constexpr char kBadPathname[] = "The specified path is invalid.";
inline constexpr char kNotAFolder[] = "The directory name is invalid.";
inline constexpr char kTooManyOpenFiles[] = "The system cannot open the file.";
inline constexpr char kAccessDenied[] = "Access is denied.";
inline constexpr char kInvalidHandle[] = "The handle is invalid.";
inline constexpr char kSharingViolation[] =
    "The process cannot access the file because it is being used by another process.";
inline constexpr char kLockViolation[] =
    "The process cannot access the file because another process has locked a portion of the file.";
inline constexpr char kWriteProtected[] = "The media is write protected.";
inline constexpr char kNotReady[] = "The device is not ready.";
inline constexpr char kDiskFull[] = "There is not enough space on the disk.";
inline constexpr char kHandleDiskFull[] = "The disk is full.";
inline constexpr char kDataError[] = "Data error (cyclic redundancy check).";
inline constexpr char kDeviceError[] = "The request could not be performed because of an I/O device error.";
inline constexpr char kPipeEnded[] = "The pipe has been ended.";
inline constexpr char kPipeClosing[] = "The pipe is being closed.";
inline constexpr char kPipeNotConnected[] = "No process is on the other end of the pipe.";
inline constexpr char kFileExists[] = "The file exists.";
inline constexpr char kAlreadyExists[] = "Cannot create a file when that file already exists.";
inline constexpr char kNotEnoughMemory[] = "Not enough memory resources are available to process this command.";
inline constexpr char kIncorrectFunction[] = "Incorrect function.";
inline constexpr char kInvalidParameter[] = "The parameter is incorrect.";
inline constexpr char kNotSupported[] = "The request is not supported.";
inline constexpr char kAborted[] =
    "The I/O operation has been aborted because of either a thread exit or an application request.";

}  // namespace os::windows::words
