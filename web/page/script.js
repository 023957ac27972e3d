        function showStatus(m, t) {
            const box = document.getElementById('status');
            box.textContent = m;
            box.className = 'status ' + t;
            box.style.display = 'block';
            setTimeout(() => { box.style.display = 'none'; }, 3000);
        }

        function handleFileSelect(e) {
            const f = e.target.files[0];
            if (f) {
                uploadFile(f, '{{CURRENT_PATH}}');
                e.target.value = '';
            }
        }

        async function uploadFile(f, p) {
            const form = new FormData();
            form.append('file', f);
            showStatus('上传中...', '');
            try {
                const r = await fetch('/upload?path=' + p, { method: 'POST', body: form });
                if (!r.ok) throw new Error('上传失败');
                showStatus('上传成功！', 'success');
                setTimeout(() => location.reload(), 1000);
            } catch (err) {
                showStatus('上传失败: ' + err.message, 'error');
            }
        }

        function downloadFile(n, p) {
            window.open('/download?file=' + n + '&path=' + p, '_blank');
        }

        function deleteFile(n, p) {
            const name = decodeURIComponent(n);
            if (!confirm('确定要删除 "' + name + '" 吗？')) return;
            fetch('/delete?file=' + n + '&path=' + p).then(r => {
                showStatus(r.ok ? '删除成功！' : '删除失败', r.ok ? 'success' : 'error');
                setTimeout(() => location.reload(), 500);
            }).catch(() => {});
        }

        function renameFile(o, p) {
            const old = decodeURIComponent(o);
            const answer = prompt('请输入新的文件名:', old);
            if (!answer || answer === old) return;
            fetch('/rename?old=' + o + '&new=' + encodeURIComponent(answer) + '&path=' + p, { method: 'POST' }).then(r => {
                showStatus(r.ok ? '重命名成功！' : '重命名失败', r.ok ? 'success' : 'error');
                setTimeout(() => location.reload(), 500);
            }).catch(() => {});
        }

        function openDir(p) {
            window.location.href = '/dir?path=' + p;
        }
