#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <type_traits>
#include <utility>

namespace kivo {

// Hands what a worker made to receiver, on receiver's thread, once the
// worker is done; when receiver has gone by then, the result is dropped. The
// watcher that waits is a child of receiver and goes with it. (A
// continuation attached with QFuture::then(receiver, ...) asserts when
// receiver is destroyed before the worker ends.) The worker itself must hold
// copies of all it uses: nothing of receiver's. A worker goes on after
// receiver has gone: the shared pool's workers are waited for when the
// application object goes, those of a pool owned by receiver when that pool
// goes, so one that writes a file ends before the program does.
template<typename T, typename Function> void whenWorkerDone(QFuture<T> future, QObject *receiver, Function &&done)
{
    auto *watcher = new QFutureWatcher<T>(receiver);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                     [watcher, done = std::forward<Function>(done)]() mutable {
                         watcher->deleteLater();
                         if (watcher->isCanceled())
                             return;
                         if constexpr (std::is_void_v<T>) {
                             done();
                         } else {
                             const T result = watcher->result();
                             done(result);
                         }
                     });
    watcher->setFuture(std::move(future));
}

} // namespace kivo
