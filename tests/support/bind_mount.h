#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <unistd.h>

// A bind mount of a folder at another path while it lives: the same folder reached by a
// path that names another. mounted() is false where the system refuses it (a user other
// than root, a container without the right); the test then skips.
class BindMount {
 public:
  BindMount(const QString& source, const QString& target)
      : target_(target),
        mounted_(::geteuid() == 0 &&
                 QProcess::execute(QStringLiteral("mount"), {QStringLiteral("--bind"), source, target}) == 0) {}
  ~BindMount() {
    if (mounted_) {
      QProcess::execute(QStringLiteral("umount"), {target_});
    }
  }
  BindMount(const BindMount&) = delete;
  BindMount& operator=(const BindMount&) = delete;

  bool mounted() const { return mounted_; }

 private:
  QString target_;
  bool mounted_;
};
