// The source editor as the program's source template: the framework's document over CMEditDoc
// and its view over CAsmView with the view's commands, and the editor's services installed.
#pragma once

#include <memory>

namespace kvx {

class CDocTemplate;

// The source template (resource 162): documents of the editor, views of the source view.
std::unique_ptr<CDocTemplate> makeSourceEditorTemplate();
// Installs the template factory (before the application starts) and the editor's services.
void registerSourceEditor();

}  // namespace kvx
