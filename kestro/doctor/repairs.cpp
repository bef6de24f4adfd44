// `doctor --fix`: the known faults of the Ubuntu nodes.
#include "doctor/diagnosis.hpp"
#include "support/console.hpp"
#include "support/process.hpp"
#include "support/settings.hpp"
#include "support/text.hpp"
#include "toolbelt/client.hpp"

namespace kestro::doctor {
namespace {

constexpr const char* kSigningKeys[] = {"5B6DD9FFB7113D9B", "46EA779A1A8B9B55"};
// gpg waits for a key server's answer without end.
constexpr int kKeyFetchSeconds = 60;

void run_step(std::string_view title, std::string_view line) {
    console::print(title);
    toolbelt::run_command(line);
}

void import_key(std::string_view key) {
    const std::string server = process::quote(text::cat("hkp://", settings::get("KEY_SERVER"), ":80"));
    run_step(text::cat("[Correção da chave GPG ", key, ']'),
             text::cat("timeout ", kKeyFetchSeconds, " gpg --keyserver ", server, " --recv ", key,
                       " && gpg --export --armor ", key, " | sudo apt-key add -"));
}

bool migrate_php() {
    if (!toolbelt::fix_php_repo()) return true;
    console::print("[Remoção do repositório antigo do PHP 7.0 - Ubuntu Focal]");
    // A failed detection finds no packages either. Only the migration tells that from a clean node.
    const bool needed = toolbelt::has_deprecated_php();
    if (!toolbelt::fix_php_tivra_migration()) {
        log::error("[Erro na migração PHP/TIVRA]");
        return false;
    }
    log::info(needed ? "[Migração PHP/TIVRA concluída com sucesso]" : "[Repositórios PHP já estão consistentes]");
    return true;
}

}  // namespace

void fix_ubuntu_issues() {
    settings::require_all({"KEY_SERVER", "CENTRAL"});
    for (const char* key : kSigningKeys) import_key(key);
    run_step("[Remoção do PPA do certbot, que está deprecated]", "yes | apt-add-repository -r ppa:certbot/certbot");
    run_step("[Remoção do sources do NGINX, que pode impedir a correta instalação do ZEMO]",
             "rm -rf /etc/apt/sources.list.d/nginx*");
    const bool php_in_order = migrate_php();
    console::print("[Ajuste dos valores de MTU das interfaces para o tamanho sugerido]");
    toolbelt::fix_mtu();
    console::print("[Remoção de arquivos para liberar inodes]");
    toolbelt::fix_inodes();
    run_step("[Atualiza o sistema após as modificações]", "apt-get -y update && apt-get -y upgrade");
    if (php_in_order) console::print("[As correções dos problemas conhecidos foram aplicadas com sucesso.]");
}

}  // namespace kestro::doctor
