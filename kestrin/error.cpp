// Kestrin::LastError: the library's one error record, its codes and its English messages.
#include "kestrin/error.h"

#include "kestrin/console.h"
#include "platform/platform.h"

namespace Kestrin {

// The single error record: setFileError and the library's other failures write it, and checkError
// and the print functions read it.
ErrorRecord LastError;

// Only file, category and code are written; line, argument, bounds and expected keep whatever an
// earlier error left.
void setFileError(FileErrorCode code, const Dir& file) {
    LastError.file = file;
    LastError.category = ErrorCategory::File;
    LastError.code = static_cast<uint32_t>(code);
}

// Only the code is reset. A stale category does no harm because checkError tests the code first.
void clearError() {
    LastError.code = NoError;
}

bool checkError() {
    if (LastError.code == NoError) return true;
    // Tested before the category, so a cancellation prints nothing whatever category the record
    // holds.
    if (LastError.code == Cancelled) return false;
    if (LastError.category == ErrorCategory::Argument) {
        printArgumentError();
        return false;
    }
    if (LastError.category == ErrorCategory::File) {
        printFileError();
        return false;
    }
    // A pending code whose category is neither Argument nor File passes as no error.
    return true;
}

namespace {

// The line of a file error; PATH is the whole path, NAME its file name alone (empty for a
// directory).
void printFileErrorLine(uint32_t code, const String& path, const String& name) {
    // Every case returns, so a code outside the enum, such as an argument code stored under the
    // File category, falls through to "Unknown error.".
    switch (static_cast<FileErrorCode>(code)) {
    case FileErrorCode::OpenFailed:
        // Starting from emptyString turns each + into String concatenation, since two string
        // literals cannot be added.
        printRaw(emptyString + "Error: Impossible to open the file " + name + ".");
        return;
    case FileErrorCode::BufferPositionTooHigh:
        printRaw("Error: The specified position of the buffer of the object is too high.");
        return;
    case FileErrorCode::CopyWithoutFile:
        printRaw("Error: Impossible to copy the file because no file is specified.");
        return;
    case FileErrorCode::DirNotFound:
        // Only the directory message uses the whole path; the others use the file name.
        printRaw(emptyString + "Error: Dir " + path + " doesn't exist.");
        return;
    case FileErrorCode::ResizeFailed:
        printRaw(emptyString + "Error: Impossible to resize the file " + name + ".");
        return;
    case FileErrorCode::ReadFailed:
        printRaw(emptyString + "Error: Impossible to read the file " + name + ".");
        return;
    case FileErrorCode::ReadPositionTooHigh:
        printRaw(emptyString + "Error: The specified position of the file " + name + " is too high to read.");
        return;
    case FileErrorCode::ReadLengthTooLarge:
        printRaw("Error: The length to read mustn't be higher than 1GB.");
        return;
    case FileErrorCode::NotTextFile:
        printRaw(emptyString + name + " is not a text file.");
        return;
    case FileErrorCode::WriteFailed:
        printRaw(emptyString + "Error: Impossible to write on the file " + name + ".");
        return;
    case FileErrorCode::WritePositionTooHigh:
        printRaw(emptyString + "Error: The specified position of the file " + name + " is too high to write.");
        return;
    }
    printRaw("Unknown error.");
}

// The line of an argument error. The bounds are signed numbers except for UnsignedOutOfRange.
void printArgumentErrorLine(const ErrorRecord& error) {
    const int lower = error.lower;
    const int upper = error.upper;
    switch (static_cast<ArgumentError>(error.code)) {
    case ArgumentError::ArgumentMissing:
        printRaw(emptyString + "Error: The argument " + error.argument + " is missing.");
        return;
    case ArgumentError::TooManyArguments:
        // Prints one less than error.argument: with argument 4 the message says there must be 3
        // argument(s).
        printRaw(emptyString + "Error: Too many arguments, there must be " + (error.argument - 1u) + " argument(s).");
        return;
    case ArgumentError::IntRangeInverted:
        printRaw("Error: Min argument of IntRange is bigger than Max argument.");
        return;
    case ArgumentError::UIntRangeInverted:
        printRaw("Error: Min argument of UIntRange is bigger than Max argument.");
        return;
    case ArgumentError::NotChar:
        printRaw(emptyString + "Error: The tested string argument is not a char number. Min : " + lower + " Max : " +
                 upper + ".");
        return;
    case ArgumentError::NotShort:
        printRaw(emptyString + "Error: The tested string argument is not a short number. Min : " + lower +
                 " Max : " + upper + ".");
        return;
    case ArgumentError::NotLong:
        printRaw("Error: The tested string argument is not a long number.");
        return;
    case ArgumentError::NotUnsigned:
        printRaw("Error: The tested string argument is not a unsigned number.");
        return;
    case ArgumentError::CharOutOfRange:
        printRaw(emptyString + "Error: The tested string argument is a char number but it must be between " + lower +
                 " and " + upper + ".");
        return;
    case ArgumentError::ShortOutOfRange:
        printRaw(emptyString + "Error: The tested string argument is a short number but it must be between " + lower +
                 " and " + upper + ".");
        return;
    case ArgumentError::LongOutOfRange:
        printRaw(emptyString + "Error: The tested string argument is a long number but it must be between " + lower +
                 " and " + upper + ".");
        return;
    case ArgumentError::UnsignedOutOfRange:
        // The signed bounds are shown as unsigned here, so a stored -1 prints as 4294967295.
        printRaw(emptyString + "Error: The tested string argument is a unsigned number but it must be between " +
                 static_cast<uint32_t>(lower) + " and " + static_cast<uint32_t>(upper) + ".");
        return;
    case ArgumentError::StringDiffers:
        printRaw(emptyString + "Error: The tested string argument is different than \"" + error.expected + "\".");
        return;
    case ArgumentError::NumberDiffers:
        // For NumberDiffers, `lower` holds the number the argument had to equal.
        printRaw(emptyString + "Error: The tested string argument is not a number equal to " + lower + ".");
        return;
    }
    printRaw("Unknown error.");
}

}  // namespace

// Prints the full path on a "File" line, then the code's message, then waits for one character. It
// returns 0 whatever the code.
int printFileError() {
    const String path = LastError.file.getPath();
    const String name = LastError.file.getFileName().getPath();
    printRaw(emptyString + "File      " + path + "\n");
    printFileErrorLine(LastError.code, path, name);
    platform::readConsoleChar();
    return 0;
}

int printArgumentError() {
    // The "File" line appears only when the record names a file with at least one path component;
    // the line and argument numbers are always printed.
    if (LastError.file.getComponentCount() != 0) printRaw(emptyString + "File      " + LastError.file.getPath() + "\n");
    printRaw(emptyString + "Line      " + LastError.line + "\nArgument  " + LastError.argument + "\n");
    printArgumentErrorLine(LastError);
    platform::readConsoleChar();
    return 0;
}

}  // namespace Kestrin
