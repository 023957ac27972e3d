// Placeholder until the streamed upload receiver lands.
#include "file_share_handler.h"

namespace quillbay {

void FileShareHandler::handle_upload(const std::string&) { send_error(500, "Upload error: not available"); }

}  // namespace quillbay
