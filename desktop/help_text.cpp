/*
 * Builds the About window's usage guide on the first call and returns that same string on every
 * later call. The guide splices in the folder menu entry's caption from MENU_ENTRY_TEXT.
 */
#include "desktop/help_text.h"

#include "desktop/context_menu_entries.h"

namespace quillbay {

const std::string& help_text() {
    // The leading std::string() turns the chain into std::string concatenation; without it,
    // joining a literal to MENU_ENTRY_TEXT would add two const char pointers. As a function-local
    // static, the string is built once.
    static const std::string text = std::string() +
        "\n"
        "📝 快速使用指南\n"
        "1. 点击「添加右键菜单」按钮（需管理员权限）\n"
        "2. 右键任意文件夹 → 选择\"" + MENU_ENTRY_TEXT + "\"\n"
        "3. 程序自动启动并开始共享该文件夹\n"
        "\n"
        "📝 命令行用法\n"
        "支持以下4种格式，路径带空格无需手动加引号：\n"
        "1. 指定端口+路径：Quillbay.exe -p 5993 D:\\Program Files (x86)\n"
        "2. 指定路径+端口：Quillbay.exe D:\\Program Files (x86) -p 5993\n"
        "3. 仅指定端口：Quillbay.exe -p 5993 （路径默认：用户下载目录）\n"
        "4. 仅指定路径：Quillbay.exe D:\\Program Files (x86) （端口默认：5995）\n"
        "\n"
        "🌐 局域网访问步骤\n"
        "1. 服务器启动工具，记录局域网地址（如 http://192.168.1.100:5993）\n"
        "2. 其他设备连接同一WiFi/局域网\n"
        "3. 浏览器输入上述地址，即可访问共享文件\n"
        "\n"
        "⚠️ 重要提示\n"
        "- 添加/移除右键菜单需要管理员权限\n"
        "\n"
        "📌 版本信息\n"
        "版本：4.3\n"
        "作者：Quillbay 开发组\n";
    return text;
}

}  // namespace quillbay
